// Script variables: plain text substitution of a name by its value.
#ifndef VESTRAK_SCRIPT_VARIABLES_H_
#define VESTRAK_SCRIPT_VARIABLES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrak {

struct ScriptVariable {
  std::string name;   // the exact text replaced, delimiters included ("$dir_fifa06$")
  std::string value;  // the replacement
};

// The text with each variable applied in table order by ReplaceAll
// (base/text_replace.h): a value that holds the name of a later variable is
// replaced again, one that holds an earlier name is not. nullopt when a step would grow the text
// past max_size.
std::optional<std::string> ExpandVariableTable(const std::vector<ScriptVariable>& variables,
                                               std::string_view text, size_t max_size);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_VARIABLES_H_
