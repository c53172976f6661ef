#include "script/variables.h"

#include "base/text_replace.h"

namespace vestrak {

VariableTable::VariableTable(std::initializer_list<ScriptVariable> variables) {
  for (const ScriptVariable& variable : variables) Append(variable);
}

void VariableTable::Append(ScriptVariable variable) {
  names_.Add(variable.name, entries_.size());
  entries_.push_back(std::move(variable));
}

void VariableTable::Set(const std::string& name, std::string value) {
  if (const std::optional<size_t> first = names_.FirstNamed(name)) {
    entries_[*first].value = std::move(value);
  } else {
    Append(ScriptVariable{name, std::move(value)});
  }
}

void VariableTable::clear() {
  entries_.clear();
  names_.Clear();
}

std::optional<std::string> VariableTable::Expand(std::string_view text, size_t max_size) const {
  std::string result(text);
  // A variable whose name does not occur in the text as it stands when its turn
  // comes leaves it alone, so only the first variable from `next` on whose name
  // occurs needs applying; the others are skipped without a search of their own.
  size_t next = 0;
  while (const std::optional<size_t> found = names_.FirstOccurring(result, next)) {
    const ScriptVariable& variable = entries_[*found];
    if (!ReplaceAllInPlace(result, variable.name, variable.value, max_size)) return std::nullopt;
    next = *found + 1;
  }
  return result;
}

}  // namespace vestrak
