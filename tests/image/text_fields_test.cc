/*
 * Checks that text splits into fields at commas and line breaks, with empty fields dropped, spaces
 * kept, a quoted stretch kept as one field even when unclosed, and a zero byte ending the text.
 * Rebuilding joins the fields with commas, puts the new text in place of the last field and
 * removes spaces.
 */
#include "image/text_fields.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

TEST(TextFieldsTest, Splits) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string text;
    Fields fields;
  };
  const Case cases[] = {
      {"abc,def,xyz", {"abc", "def", "xyz"}},
      {"", {}},
      {",,\r\n", {}},
      {" a , b ", {" a ", " b "}},  // not trimmed
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"x,\"a,b\",'c,d'", {"x", "\"a,b\"", "'c,d'"}},
      {"x,\"open,quote", {"x", "\"open,quote"}},
      {std::string("ab,c\0,d", 7), {"ab", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextFields(c.text), c.fields) << c.text;
}

TEST(TextFieldsTest, RebuildReplacesTheLastFieldAndDropsSpaces) {
  EXPECT_EQ(RebuildTextFields({"abc", "def", "xyz"}, "uvw"), "abc,def,uvw");
  EXPECT_EQ(RebuildTextFields({"a b", "c"}, "x"), "ab,x");
  EXPECT_EQ(RebuildTextFields({"only"}, "0x 12"), "0x12");
}

}  // namespace
}  // namespace vestrak
