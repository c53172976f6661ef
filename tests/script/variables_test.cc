#include "script/variables.h"

#include <gtest/gtest.h>

#include <random>

#include "base/text_replace.h"

namespace vestrak {
namespace {

// The definition the table's index must keep: every variable in table order, each
// one a ReplaceAll over the text as the earlier ones left it.
std::optional<std::string> ExpandOneByOne(const VariableTable& table, std::string_view text,
                                          size_t max_size) {
  std::string result(text);
  for (const ScriptVariable& variable : table) {
    if (!ReplaceAllInPlace(result, variable.name, variable.value, max_size)) return std::nullopt;
  }
  return result;
}

TEST(VariablesTest, TableOrderDecidesWhetherAValueIsExpandedAgain) {
  struct Case {
    VariableTable table;
    const char* text;
    std::optional<std::string> expanded;
  };
  const Case cases[] = {
      {{{"$x$", "$y$"}, {"$y$", "Y"}}, "[$x$]", "[Y]"},
      {{{"$y$", "Y"}, {"$x$", "$y$"}}, "[$x$]", "[$y$]"},
      {{{"", "boom"}, {"x", "5"}}, "xax", "5a5"},
      // Names inside names: the earlier one wins where both match.
      {{{"fs", "data"}, {"$fs$", "never"}}, "$fs$ mods\\fsh", "$data$ mods\\datah"},
      {{{"$fs$", "F"}, {"fs", "data"}}, "$fs$ fs", "F data"},
      // A name that only appears across the edge of a value just put in.
      {{{"$a$", "$"}, {"$$b$", "B"}}, "$a$$b$", "B"},
      // A name set twice through the list: the second one replaces what is left.
      {{{"$x$", "1$y$"}, {"$y$", "$x$"}, {"$x$", "2"}}, "$x$", "12"},
      {{{"$x$", "$x$$x$"}}, "$x$$x$", "$x$$x$$x$$x$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.table.Expand(c.text, kNoSizeLimit), c.expanded);
    EXPECT_EQ(ExpandOneByOne(c.table, c.text, kNoSizeLimit), c.expanded);
  }
  const VariableTable doubling = {{"$x$", "$x$$x$"}};
  EXPECT_EQ(doubling.Expand("$x$$x$", 11), std::nullopt);
  EXPECT_EQ(doubling.Expand("$x$$x$", 12), "$x$$x$$x$$x$");
}

TEST(VariablesTest, SetChangesTheFirstVariableOfTheNameOrAppends) {
  VariableTable table = {{"$a$", "1"}, {"$b$", "2"}, {"$a$", "3"}};
  table.Set("$a$", "A");
  table.Set("$c$", "C");
  table.Set("", "empty");
  table.Set("", "again");
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].value, "A");
  EXPECT_EQ(table[2].value, "3");
  EXPECT_EQ(table[3].name, "$c$");
  EXPECT_EQ(table[4].value, "again");
  table.clear();
  table.Set("$a$", "new");
  EXPECT_EQ(table.Expand("$a$", kNoSizeLimit), "new");
}

// Many short names over a small alphabet, so that names overlap, hold each other
// and turn up in each other's values: the index must give what applying every
// variable in turn gives.
TEST(VariablesTest, ExpandsAsApplyingEveryVariableInTurnOnAManyNamedTable) {
  std::mt19937 random(20240611);
  const auto text_of = [&random](size_t max_length) {
    std::string text(random() % (max_length + 1), ' ');
    for (char& c : text) c = "$ab"[random() % 3];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    VariableTable table;
    const size_t count = 1 + random() % 40;
    for (size_t i = 0; i < count; ++i) table.Set(text_of(4), text_of(4));
    for (int line = 0; line < 20; ++line) {
      const std::string text = text_of(12);
      SCOPED_TRACE(text);
      EXPECT_EQ(table.Expand(text, 4096), ExpandOneByOne(table, text, 4096));
    }
  }
}

}  // namespace
}  // namespace vestrak
