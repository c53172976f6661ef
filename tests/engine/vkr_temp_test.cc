/*
 * Checks how the engine names, reads back and deletes its temporary copies when some candidate
 * names are already taken. A copy's name is "~", the prefix, the task number and the given size
 * run together, and a digit is appended when that name is taken by a copy of this run or by a file
 * that cannot be replaced. A stale file of the same name is reused instead. Once the copies are
 * released, ApplyTasks with nothing to apply deletes this run's copies and leaves other files
 * alone.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/file_system.h"

namespace vestrak::testing {
namespace {

using TempCopyTest = EngineTest;

TEST_F(TempCopyTest, NamesNeverReuseACopyOfThisRunNorALockedFile) {
  MemoryStream source(ToBytes("payload"));
  // The source is left at position 3, so the checks on `first` below show that a copy starts at 0
  // and holds the whole payload, not just the part after the source's position.
  source.Seek(3);
  WriteBytes(Path("~bc05"), ToBytes("stale, deletable"));
  WriteBytes(Path("~bc06"), ToBytes("read-only"));
  platform::SetReadOnly(Path("~bc06"));

  auto engine = NewEngine("");
  auto first = engine->MakeTempCopy("fsc", 1, "a.dat", source, 12);
  auto second = engine->MakeTempCopy("fsc", 11, "b.dat", source, 2);  // same base name
  auto stale = engine->MakeTempCopy("bc", 0, "c.dat", source, 5);
  auto locked = engine->MakeTempCopy("bc", 0, "d.dat", source, 6);
  ASSERT_TRUE(first && second && stale && locked);
  // Worked names: "~fsc1"+"12" gives "~fsc112"; "~fsc11"+"2" gives the same string, which this run
  // already holds, so "0" is appended. "~bc0"+"5" hits the deletable "~bc05" and takes it over,
  // while "~bc0"+"6" hits the read-only "~bc06" and becomes "~bc060".
  EXPECT_EQ(engine->TempFiles,
            (std::vector<std::string>{"~fsc112", "~fsc1120", "~bc05", "~bc060"}));
  EXPECT_EQ(first->Position(), 0u);
  EXPECT_EQ(first->ReadAll(), ToBytes("payload"));
  EXPECT_TRUE(Logged(kNote, "Creating temporary file for b.dat")) << Log();

  first.reset();
  second.reset();
  stale.reset();
  locked.reset();
  engine->ApplyTasks();  // nothing to apply: deletes the copies
  EXPECT_TRUE(engine->TempFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(Path("~fsc112")));
  EXPECT_FALSE(std::filesystem::exists(Path("~bc060")));
  // The read-only "~bc06" was never one of the engine's copies, so deleting the copies leaves it
  // in place.
  EXPECT_TRUE(std::filesystem::exists(Path("~bc06")));
  // The read-only attribute is cleared so that the file can be removed along with the test
  // directory afterwards.
  platform::ClearReadOnly(Path("~bc06"));
}

}  // namespace
}  // namespace vestrak::testing
