// Script variables: plain text substitution of a name by its value.
#ifndef VESTRAK_SCRIPT_VARIABLES_H_
#define VESTRAK_SCRIPT_VARIABLES_H_

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/name_trie.h"

namespace vestrak {

struct ScriptVariable {
  std::string name;   // the exact text replaced, delimiters included ("$dir_fifa06$")
  std::string value;  // the replacement
};

// The variables of a run in the order they were first set. Their names are kept
// in a trie, so that setting a variable and expanding a line cost about the
// length of the name or the line, however many variables the script has set.
class VariableTable {
 public:
  VariableTable() = default;
  // Implicit, so that a table can be written as {{name, value}, ...}.
  VariableTable(std::initializer_list<ScriptVariable> variables);

  // Gives the first variable named name the value, or appends a new variable.
  void Set(const std::string& name, std::string value);
  void clear();

  size_t size() const { return entries_.size(); }
  const ScriptVariable& operator[](size_t i) const { return entries_[i]; }
  const std::vector<ScriptVariable>& entries() const { return entries_; }
  std::vector<ScriptVariable>::const_iterator begin() const { return entries_.begin(); }
  std::vector<ScriptVariable>::const_iterator end() const { return entries_.end(); }

  // The text with each variable applied in table order by ReplaceAll
  // (base/text_replace.h): a value that holds the name of a later variable is
  // replaced again, one that holds an earlier name is not. nullopt when a step
  // would grow the text past max_size.
  std::optional<std::string> Expand(std::string_view text, size_t max_size) const;

 private:
  void Append(ScriptVariable variable);

  std::vector<ScriptVariable> entries_;
  NameTrie names_;  // entries_[i].name for every i
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_VARIABLES_H_
