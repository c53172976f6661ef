#include "base/text_replace.h"

#include <algorithm>
#include <vector>

namespace vestrak {

namespace {

// Needles up to this length use the library search, whose worst case is
// length(text) * length(needle); longer ones use Knuth-Morris-Pratt, so a long
// name against a long line stays linear.
constexpr size_t kShortNeedle = 32;

class NeedleFinder {
 public:
  explicit NeedleFinder(std::string_view needle) : needle_(needle) {
    if (needle_.size() <= kShortNeedle) return;
    failure_.assign(needle_.size(), 0);
    size_t k = 0;
    for (size_t i = 1; i < needle_.size(); ++i) {
      while (k > 0 && needle_[i] != needle_[k]) k = failure_[k - 1];
      if (needle_[i] == needle_[k]) ++k;
      failure_[i] = k;
    }
  }

  // Position of the first occurrence at or after from, or npos.
  size_t Find(std::string_view text, size_t from) const {
    if (failure_.empty()) return text.find(needle_, from);
    size_t k = 0;
    for (size_t i = from; i < text.size(); ++i) {
      while (k > 0 && text[i] != needle_[k]) k = failure_[k - 1];
      if (text[i] == needle_[k]) ++k;
      if (k == needle_.size()) return i + 1 - k;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view needle_;
  std::vector<size_t> failure_;  // failure_[i]: longest proper border of needle[0..i]
};

}  // namespace

bool ReplaceAllInPlace(std::string& text, std::string_view needle, std::string_view replacement,
                       size_t max_size) {
  if (needle.empty()) return true;
  const NeedleFinder finder(needle);
  size_t hit = finder.Find(text, 0);
  if (hit == std::string_view::npos) return true;

  const size_t limit = std::max(max_size, text.size());
  std::string result;
  size_t done = 0;
  while (hit != std::string_view::npos) {
    const size_t kept = hit - done;
    if (result.size() + kept + replacement.size() > limit) return false;
    result.append(text, done, kept);
    result.append(replacement);
    done = hit + needle.size();
    hit = finder.Find(text, done);
  }
  if (result.size() + (text.size() - done) > limit) return false;
  result.append(text, done);
  text = std::move(result);
  return true;
}

std::optional<std::string> ReplaceAll(std::string_view text, std::string_view needle,
                                      std::string_view replacement, size_t max_size) {
  std::string result(text);
  if (!ReplaceAllInPlace(result, needle, replacement, max_size)) return std::nullopt;
  return result;
}

}  // namespace vestrak
