/*
 * Checks that EscapeControlBytes turns bytes below 0x20, except tab, and 0x7F into upper-case
 * \xNN, and passes every other byte unchanged.
 */
#include "driver/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrak {
namespace {

TEST(ConsoleTextTest, EscapesControlBytesAndKeepsEveryOtherByte) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain name.fsh", "plain name.fsh"},
      {"clear\x1B[2J", "clear\\x1B[2J"},
      {"bell\x07", "bell\\x07"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"line\r\nend", "line\\x0D\\x0Aend"},
      {"tab\tstays", "tab\tstays"},
      {"\x20~", " ~"},
      // UTF-8 and other bytes above 0x7F pass unchanged, C1 lead bytes included.
      {"caf\xC3\xA9 \x9B \xFF", "caf\xC3\xA9 \x9B \xFF"},
      {"", ""},
  };
  // Each failure is labelled with the expected, already escaped text.
  for (const auto& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace vestrak
