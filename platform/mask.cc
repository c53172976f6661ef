#include "platform/mask.h"

#include <string>

#include "platform/ascii_case.h"

namespace vestrak::platform {

namespace {

// Tests name_char against the set starting at mask[open] == '['. On success
// *next is the index after the closing ']'. Returns false with *next == 0 when
// the set is not closed (the '[' is then an ordinary character).
bool MatchSet(char name_char, std::string_view mask, size_t open, size_t* next, bool* closed) {
  size_t i = open + 1;
  bool negate = i < mask.size() && mask[i] == '!';
  if (negate) ++i;
  size_t close = mask.find(']', i);
  if (close == std::string_view::npos) {
    *closed = false;
    return false;
  }
  *closed = true;
  *next = close + 1;
  unsigned char c = static_cast<unsigned char>(ToUpperAscii(name_char));
  bool found = false;
  while (i < close) {
    unsigned char low = static_cast<unsigned char>(ToUpperAscii(mask[i]));
    if (i + 2 < close && mask[i + 1] == '-') {
      unsigned char high = static_cast<unsigned char>(ToUpperAscii(mask[i + 2]));
      if (c >= low && c <= high) found = true;
      i += 3;
    } else {
      if (c == low) found = true;
      ++i;
    }
  }
  return found != negate;
}

// One character of name against the mask token at mask[m]; *next gets the
// index of the following token.
bool MatchOne(char name_char, std::string_view mask, size_t m, bool sets, size_t* next) {
  char token = mask[m];
  if (token == '?') {
    *next = m + 1;
    return true;
  }
  if (token == '[' && sets) {
    bool closed = false;
    bool matched = MatchSet(name_char, mask, m, next, &closed);
    if (closed) return matched;
  }
  *next = m + 1;
  return ToUpperAscii(name_char) == ToUpperAscii(token);
}

// Greedy matching that remembers only the last "*": when a later part fails,
// that star takes one more character. Earlier stars never need revisiting, so
// the work is bounded by name.size() * mask.size().
bool Match(std::string_view name, std::string_view mask, bool sets) {
  size_t n = 0;
  size_t m = 0;
  size_t star_mask = std::string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star_mask = ++m;
      star_name = n;
      continue;
    }
    size_t next = 0;
    if (m < mask.size() && MatchOne(name[n], mask, m, sets, &next)) {
      ++n;
      m = next;
      continue;
    }
    if (star_mask == std::string_view::npos) return false;
    m = star_mask;
    n = ++star_name;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  return Match(name, mask, /*sets=*/true);
}

bool MatchesSearchPattern(std::string_view name, std::string_view pattern) {
  if (Match(name, pattern, /*sets=*/false)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return Match(name, pattern.substr(0, pattern.size() - 2), /*sets=*/false);
  }
  return false;
}

}  // namespace vestrak::platform
