// JSON string literals from names that are bytes: UTF-8 passes through, and
// whatever is not valid UTF-8 still gives valid JSON.
#ifndef VESTRAK_DRIVER_JSON_STRING_H_
#define VESTRAK_DRIVER_JSON_STRING_H_

#include <string>
#include <string_view>

namespace vestrak {

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when
// the bytes there are not one. The ranges are those of the Unicode standard's
// table of well-formed byte sequences.
size_t Utf8SequenceLength(std::string_view text, size_t at);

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
