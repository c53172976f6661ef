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

// Every occurrence of needle in text, left to right and without overlapping,
// replaced by replacement; the replaced text is not scanned again. An empty needle
// replaces nothing. Linear in the length of text for any needle. nullopt when the
// result would be longer than both max_size and the text itself (the growth is
// refused, a text that does not grow is never refused).
std::optional<std::string> ReplaceAll(std::string_view text, std::string_view needle,
                                      std::string_view replacement, size_t max_size);

// The text with each variable applied in table order by ReplaceAll: a value that
// holds the name of a later variable is replaced again, one that holds an earlier
// name is not. nullopt when a step would grow the text past max_size.
std::optional<std::string> ExpandVariableTable(const std::vector<ScriptVariable>& variables,
                                               std::string_view text, size_t max_size);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_VARIABLES_H_
