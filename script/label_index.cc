#include "script/label_index.h"

#include "script/text_helpers.h"

namespace vestrak {

namespace {

// Two full scans cost about as much as building the table; short scripts with a
// goto or two never build it.
constexpr size_t kScansBeforeIndex = 2;

}  // namespace

std::optional<size_t> LabelIndex::Find(const std::vector<std::string>& lines,
                                       std::string_view label) {
  if (!built_ && scanned_ >= kScansBeforeIndex * lines.size()) Build(lines);
  if (built_) {
    const auto it = first_line_.find(label);
    if (it == first_line_.end()) return std::nullopt;
    return it->second;
  }
  for (size_t j = 0; j < lines.size(); ++j) {
    if (TrimView(lines[j]) == label) {
      scanned_ += j + 1;
      return j;
    }
  }
  scanned_ += lines.size();
  return std::nullopt;
}

void LabelIndex::Invalidate() {
  scanned_ = 0;
  built_ = false;
  first_line_.clear();
}

void LabelIndex::Build(const std::vector<std::string>& lines) {
  first_line_.clear();
  first_line_.reserve(lines.size());
  for (size_t j = 0; j < lines.size(); ++j) first_line_.emplace(TrimView(lines[j]), j);
  built_ = true;
}

}  // namespace vestrak
