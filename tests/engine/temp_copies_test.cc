#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak::testing {
namespace {

using TempCopiesTest = EngineTest;

// Two runs in one working directory: each copy gets a name of its own, and a
// run deletes its own copies only, never another run's nor an older leftover.
TEST_F(TempCopiesTest, CopiesHaveTheirOwnNamesAndARunDeletesOnlyItsOwn) {
  MemoryStream source(ToBytes("payload"));
  source.Seek(3);
  WriteBytes(Path("~bc05"), ToBytes("an older leftover"));

  auto run = NewEngine("");
  auto other_run = NewEngine("");
  auto first = run->MakeTempCopy("fsc", 1, "a.dat", source, 12);
  auto second = run->MakeTempCopy("fsc", 11, "b.dat", source, 2);
  auto again = run->MakeTempCopy("fsc", 1, "c.dat", source, 12);  // same task twice
  auto others = other_run->MakeTempCopy("fsc", 1, "a.dat", source, 12);
  ASSERT_TRUE(first && second && again && others);
  ASSERT_EQ(run->temp_files().size(), 3u);
  const std::vector<std::string> stems = {"~fsc1_12", "~fsc11_2", "~fsc1_12"};
  for (size_t i = 0; i < stems.size(); ++i) {
    EXPECT_TRUE(platform::IsUniqueFileName(run->temp_files()[i], stems[i])) << run->temp_files()[i];
  }
  EXPECT_NE(run->temp_files()[0], run->temp_files()[2]);
  ASSERT_EQ(other_run->temp_files().size(), 1u);
  EXPECT_NE(other_run->temp_files()[0], run->temp_files()[0]);
  EXPECT_EQ(first->Position(), 0u);
  EXPECT_EQ(first->ReadAll(), ToBytes("payload"));
  EXPECT_TRUE(Logged(MessageKind::kNote, "Creating temporary file for b.dat")) << Log();

  const std::vector<std::string> own = run->temp_files();
  first.reset();
  second.reset();
  again.reset();
  run->ApplyTasks();  // nothing to apply: deletes the copies
  EXPECT_TRUE(run->temp_files().empty());
  for (const std::string& name : own) EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
  others->Seek(0);
  EXPECT_EQ(others->ReadAll(), ToBytes("payload")) << "the other run's copy is intact";
  EXPECT_TRUE(std::filesystem::exists(Path("~bc05")));
}

}  // namespace
}  // namespace vestrak::testing
