// Small text and path helpers that the whole script language uses. All are pure.
#ifndef VESTRAK_SCRIPT_TEXT_HELPERS_H_
#define VESTRAK_SCRIPT_TEXT_HELPERS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrak {

// Removes the characters with codes 0 to 32 at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// The string extraction every field list of a script goes through. A part ends
// at any character of separators, at CR or LF, or where the text ends (a NUL
// byte ends it too); CR and LF before a part are skipped, blanks are not. A single
// or double quote opens a stretch that runs to the next of the same quote (or
// the end of the text) in which nothing cuts; the quotes stay in the part.
// Parts of length zero are dropped. Returns at most max_parts parts, untrimmed.
std::vector<std::string> ExtractParts(std::string_view text, std::string_view separators,
                                      size_t max_parts);

// The first five parts of ExtractParts(text, separator), each trimmed; missing
// fields are empty. Linear in the length of the text.
std::array<std::string, 5> SplitFields(std::string_view text, char separator);

// The text between the braces of an expression such as "string{abc}": the
// trimmed text is cut at "{" and "}" by the rules of ExtractParts; exactly two
// parts give the second, trimmed; anything else gives "".
std::string BraceArgument(std::string_view text);

// True for a path that names the root of a file system or of a drive ("/",
// "C:\", "$WINEPREFIX/dosdevices/c:/") or is empty: rmdir refuses those, since
// deleting one would take everything on it.
bool IsRootPath(std::string_view path);

// Decimal with an optional sign, nothing else (no blanks); nullopt when the text
// is no such number or lies outside the signed 32-bit range.
std::optional<int32_t> ParseInt32(std::string_view text);

// True when text begins with prefix, ASCII letter case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_TEXT_HELPERS_H_
