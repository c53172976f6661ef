#include "script/text_helpers.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "script_test_util.h"

namespace vestrak {
namespace {

TEST(TextHelpersTest, SplitFieldsFollowsTheExtractionRules) {
  struct Case {
    std::string text;
    char separator;
    std::array<std::string, 5> fields;
  };
  const Case cases[] = {
      {"a, b ,c", ',', {"a", "b", "c", "", ""}},
      // Empty parts are dropped and the later parts move up; a blank part is not
      // empty and becomes an empty field.
      {",,a,,b,", ',', {"a", "b", "", "", ""}},
      {"a, ,b", ',', {"a", "", "b", "", ""}},
      // Quotes protect separators and stay in the field; either quote opens a
      // stretch that only the same quote closes.
      {"\"a,b\", 'c,\"d', e", ',', {"\"a,b\"", "'c,\"d'", "e", "", ""}},
      {"x\"unclosed, y", ',', {"x\"unclosed, y", "", "", "", ""}},
      // CR and LF end a part too; blanks before a part are kept until trimmed.
      {"a\r\nb\nc", ',', {"a", "b", "c", "", ""}},
      {"1,2,3,4,5,6,7", ',', {"1", "2", "3", "4", "5"}},
      {"root:key:name", ':', {"root", "key", "name", "", ""}},
      {std::string("a,b\0,c", 6), ',', {"a", "b", "", "", ""}},
      {"", ',', {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitFields(c.text, c.separator), c.fields) << "text: " << c.text;
  }
}

TEST(TextHelpersTest, BraceArgumentTakesTheTextOfExactlyOnePairOfBraces) {
  const std::pair<std::string, std::string> cases[] = {
      {"string{abc}", "abc"},
      {"  string{ a b }  ", "a b"},
      {"string{}", ""},
      {"string{a}b", ""},
      {"string{a{b}}", ""},
      {"{abc}", ""},
      {"string{\"a}b\"}", "\"a}b\""},
      {"integer{ 007 }", "007"},
      {"string{abc", "abc"},
  };
  for (const auto& [text, argument] : cases) {
    EXPECT_EQ(BraceArgument(text), argument) << "text: " << text;
  }
}

TEST(TextHelpersTest, ParseInt32AcceptsSignedDecimalInRange) {
  EXPECT_EQ(ParseInt32("007"), 7);
  EXPECT_EQ(ParseInt32("-12"), -12);
  EXPECT_EQ(ParseInt32("+5"), 5);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  for (const char* bad : {"", "-", "2147483648", "-2147483649", "step ", " 1", "0x10", "1e3",
                          "99999999999999999999"}) {
    EXPECT_EQ(ParseInt32(bad), std::nullopt) << bad;
  }
}

TEST(TextHelpersTest, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(std::string("\t \x01 a b \r\n\0", 11)), "a b");
}

TEST(TextHelpersTest, IsRootPathSpotsWholeDrives) {
  for (const char* root : {"", "/", "//", "C:", "C:\\", "/home/u/.wine/dosdevices/c:/"}) {
    EXPECT_TRUE(IsRootPath(root)) << root;
  }
  for (const char* path : {"/tmp", "/tmp/", "C:\\games\\", "a"}) {
    EXPECT_FALSE(IsRootPath(path)) << path;
  }
}

}  // namespace
}  // namespace vestrak
