// Finds the target line of a goto: the first line of the list whose trimmed text
// equals the label exactly. A script that runs many gotos over a long list would
// rescan the list for each one, so once the scans together have covered the list
// a few times, the index builds a hash table of first occurrences and answers
// from it.
//
// The table holds views into the list's strings: after the list is changed
// (include inserts lines) the caller must call Invalidate before the next Find.
#ifndef VESTRAK_SCRIPT_LABEL_INDEX_H_
#define VESTRAK_SCRIPT_LABEL_INDEX_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vestrak {

class LabelIndex {
 public:
  std::optional<size_t> Find(const std::vector<std::string>& lines, std::string_view label);
  void Invalidate();

 private:
  void Build(const std::vector<std::string>& lines);

  // Lines compared by linear scans since the last Invalidate; the table is built
  // once this passes kScansBeforeIndex times the list's length.
  size_t scanned_ = 0;
  bool built_ = false;
  std::unordered_map<std::string_view, size_t> first_line_;
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_LABEL_INDEX_H_
