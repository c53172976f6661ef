#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrak::platform {
namespace {

TEST(TextLinesTest, SplitsAtEveryLineEndKind) {
  struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},  // a final line end adds no line
      {"\r\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},            // CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},              // LF, then a lone CR
      {std::string("ab\0cd\nef", 8), {"ab"}},  // NUL ends the text
      {std::string("\0x", 2), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitTextLines(c.text), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(TextLinesTest, JoinEndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinTextLines({}), "");
  EXPECT_EQ(JoinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(SplitTextLines(JoinTextLines({"x", "", "y"})),
            (std::vector<std::string>{"x", "", "y"}));
}

}  // namespace
}  // namespace vestrak::platform
