/*
 * Case handling that touches only ASCII letters, built on the inline ToUpperAscii and
 * ToLowerAscii.
 */
#include "platform/ascii_case.h"

#include <algorithm>

namespace vestrak::platform {

std::string UpperCaseAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

bool SearchOrderLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes above 127 sort after every ASCII byte.
    auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y;
  }
  // A shorter prefix sorts first; names that fold alike, such as "A" and "a", fall to plain bytes,
  // so "A" comes first.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace vestrak::platform
