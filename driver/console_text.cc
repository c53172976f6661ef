/*
 * Writes chosen bytes of a text as "\xNN" so the console shows them instead of acting on them. One
 * shared loop does the escaping, and a predicate passed in picks the bytes: control bytes or only
 * CR and LF.
 */
#include "driver/console_text.h"

namespace vestrak {

namespace {

bool IsControlByte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }
bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

// text with each byte for which escaped holds written as "\xNN".
std::string EscapeBytes(std::string_view text, bool (*escaped)(unsigned char)) {
  // Each escaped byte becomes its high and low nibble: ESC (0x1B) gives '1' and 'B', so "\x1B".
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!escaped(byte)) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) { return EscapeBytes(text, IsControlByte); }

std::string EscapeLineBreaks(std::string_view text) { return EscapeBytes(text, IsLineBreak); }

}  // namespace vestrak
