#include "script/variables.h"

#include "base/text_replace.h"

namespace vestrak {

std::optional<std::string> ExpandVariableTable(const std::vector<ScriptVariable>& variables,
                                               std::string_view text, size_t max_size) {
  std::string result(text);
  for (const ScriptVariable& variable : variables) {
    if (!ReplaceAllInPlace(result, variable.name, variable.value, max_size)) return std::nullopt;
  }
  return result;
}

}  // namespace vestrak
