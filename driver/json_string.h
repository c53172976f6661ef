// JSON string literals from names that are bytes: UTF-8 passes through, and
// whatever is not valid UTF-8 still gives valid JSON.
#ifndef VESTRAK_DRIVER_JSON_STRING_H_
#define VESTRAK_DRIVER_JSON_STRING_H_

#include <string>
#include <string_view>

namespace vestrak {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends text as a quoted JSON string to out: '"', '\\' and control bytes
// escaped (\n, \r, \t, \b, \f, else \u00XX), valid UTF-8 sequences as they are,
// and every byte that is not part of one as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// The bytes as lower-case hex digits, two per byte.
std::string HexBytes(std::string_view bytes);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_JSON_STRING_H_
