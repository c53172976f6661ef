/*
 * Pure text helpers: trimming, the quote-aware field cutter that SplitFields and BraceArgument
 * build on, the root-path test that rmdir relies on, a strict 32-bit integer parser and a
 * case-blind prefix test. Nothing keeps state between calls.
 */
#include "script/text_helpers.h"

#include <limits>

#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// Compared as unsigned, so bytes of 128 and up, as in UTF-8 text, are never trimmed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsQuote(char c) { return c == '\'' || c == '"'; }

}  // namespace

std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// Example with ",": "a,'b,c',,d" gives "a", "'b,c'" and "d": the quote keeps its comma, and the
// empty stretch between the two commas yields no part.
std::vector<std::string> ExtractParts(std::string_view text, std::string_view separators,
                                      size_t max_parts) {
  // The text ends at its first NUL, as a C string would.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);

  std::vector<std::string> parts;
  size_t pos = 0;
  const size_t n = text.size();
  // Once max_parts parts are taken, the rest of the text is ignored.
  while (pos < n && parts.size() < max_parts) {
    while (pos < n && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    const size_t head = pos;
    char open_quote = 0;
    for (; pos < n; ++pos) {
      const char c = text[pos];
      if (open_quote != 0) {
        if (c == open_quote) open_quote = 0;
        continue;
      }
      if (IsQuote(c)) {
        open_quote = c;
        continue;
      }
      if (c == '\r' || c == '\n' || separators.find(c) != std::string_view::npos) break;
    }
    if (pos > head) parts.emplace_back(text.substr(head, pos - head));
    // When the scan reached the end, pos passes n; the loop test above still ends the walk.
    ++pos;  // past the character that ended the part
  }
  return parts;
}

std::array<std::string, 5> SplitFields(std::string_view text, char separator) {
  std::array<std::string, 5> fields;
  const std::vector<std::string> parts = ExtractParts(text, std::string_view(&separator, 1), 5);
  for (size_t i = 0; i < parts.size(); ++i) fields[i] = Trim(parts[i]);
  return fields;
}

std::string BraceArgument(std::string_view text) {
  // Three parts are enough to tell "exactly two" from "more".
  const std::vector<std::string> parts = ExtractParts(TrimView(text), "{}", 3);
  // "string{abc}" gives parts "string" and "abc", so "abc"; "{abc}" gives only "abc", one part, so
  // "".
  if (parts.size() != 2) return "";
  return Trim(parts[1]);
}

// Example: "C:\" becomes "C:" and ends in ':', so it is a root; "/" becomes empty; "C:\games" is
// not.
bool IsRootPath(std::string_view path) {
  while (!path.empty() && platform::IsSeparator(path.back())) path.remove_suffix(1);
  return path.empty() || path.back() == ':';
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) return std::nullopt;
  // Accumulated as a negative number so that the minimum fits.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    // "2147483648" reaches -2147483648 here and passes, then fails the positive bound below;
    // "-2147483648" passes both.
    if (value < kMin) return std::nullopt;
  }
  if (!negative) {
    value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return platform::UpperCaseAscii(text.substr(0, prefix.size())) ==
         platform::UpperCaseAscii(prefix);
}

}  // namespace vestrak
