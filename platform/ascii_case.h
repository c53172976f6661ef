// Letter case the way the file system and the registry ignore it: ASCII
// letters only, every other byte compared as it is. Pure.
#ifndef VESTRAK_PLATFORM_ASCII_CASE_H_
#define VESTRAK_PLATFORM_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace vestrak::platform {

inline char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// text with its ASCII letters upper-cased; every other byte as it is.
std::string UpperCaseAscii(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The order of search results: names compared with ASCII letters upper-cased
// (as NTFS keeps them, so "_" and "[" sort after letters), ties by plain bytes.
bool SearchOrderLess(std::string_view a, std::string_view b);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_ASCII_CASE_H_
