/*
 * Encodes bytes as standard Base64 text: each full three-byte group becomes four digits, and a
 * leftover one or two bytes become a final group of four, padded with '='.
 */
#include "image/base64.h"

namespace vestrak {

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters, so (n + 2) / 3 * 4 is the exact
  // length of the result.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // Three bytes make a 24-bit group, read as four 6-bit digits from the top: "Man" is 0x4D616E,
    // giving 19, 22, 5 and 46, that is "TWFu".
    const uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  const size_t left = bytes.size() - at;
  if (left > 0) {
    // The last one or two bytes: two or three digits, then padding to four.
    const uint32_t group = (bytes[at] << 16) | (left == 2 ? bytes[at + 1] << 8 : 0);
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vestrak
