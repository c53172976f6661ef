/*
 * Checks AppendJsonString on raw bytes. It quotes them and escapes the quote, the backslash,
 * control bytes below 0x20 and 0x7F. Well-formed UTF-8 passes through unchanged, and each byte
 * that cannot be decoded becomes one U+FFFD.
 */
#include "driver/json_string.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

TEST(JsonStringTest, EscapesWhatJsonNeedsAndReplacesBytesThatAreNotUtf8) {
  const struct {
    std::string bytes;
    std::string json;
  } kCases[] = {
      {"plain.dat", "\"plain.dat\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {std::string("\n\r\t\b\f\x01\x1F\x7F", 8), "\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\""},
      {std::string("\0x", 2), "\"\\u0000x\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Windows-1252 "é", a lone continuation byte, a cut sequence, an overlong
      // "/", a surrogate, past U+10FFFF: each bad byte one U+FFFD.
      {"\xE9t\xE9", "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},
      {"\x80", "\"\xEF\xBF\xBD\""},
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : kCases) {
    std::string out;
    AppendJsonString(out, c.bytes);
    EXPECT_EQ(out, c.json) << HexBytes(c.bytes);
    // A case counts as valid UTF-8 exactly when its expected JSON holds no U+FFFD, so IsValidUtf8
    // is checked against the same table.
    const bool valid = c.json.find("\xEF\xBF\xBD") == std::string::npos;
    EXPECT_EQ(IsValidUtf8(c.bytes), valid) << HexBytes(c.bytes);
  }
  // Built from a C string, the literal stops at its NUL and gives two bytes; with an explicit
  // length of 3 the NUL is kept and shown as 00.
  EXPECT_EQ(HexBytes("\xE9t\x00"), "e974");
  EXPECT_EQ(HexBytes(std::string("\xE9t\x00", 3)), "e97400");
}

}  // namespace
}  // namespace vestrak
