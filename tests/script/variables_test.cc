#include "script/variables.h"

#include <gtest/gtest.h>

#include "base/text_replace.h"

namespace vestrak {
namespace {

TEST(VariablesTest, TableOrderDecidesWhetherAValueIsExpandedAgain) {
  const std::vector<ScriptVariable> later_name = {{"$x$", "$y$"}, {"$y$", "Y"}};
  EXPECT_EQ(ExpandVariableTable(later_name, "[$x$]", kNoSizeLimit), "[Y]");
  const std::vector<ScriptVariable> earlier_name = {{"$y$", "Y"}, {"$x$", "$y$"}};
  EXPECT_EQ(ExpandVariableTable(earlier_name, "[$x$]", kNoSizeLimit), "[$y$]");
  const std::vector<ScriptVariable> empty_name = {{"", "boom"}, {"x", "5"}};
  EXPECT_EQ(ExpandVariableTable(empty_name, "xax", kNoSizeLimit), "5a5");
}

}  // namespace
}  // namespace vestrak
