#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine_fixture.h"
#include "platform/file_system.h"
#include "platform/platform_test_util.h"
#include "platform/run_files.h"

namespace vestrak::testing {
namespace {

using TempCopiesTest = EngineTest;

// The run id that a copy's name carries.
std::string RunIdOf(const std::string& copy) {
  std::optional<platform::RunFileName> parsed = platform::ParseRunFileName(copy);
  return parsed ? parsed->run_id : "(not a run file: " + copy + ")";
}

// Names in the working directory that start with "~", sorted.
std::vector<std::string> TildeFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("~")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two runs in one working directory: each copy gets a name of its own, and a
// run deletes its own copies and marker only, never another run's nor an
// older leftover.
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
  const std::string run_id = RunIdOf(run->temp_files()[0]);
  const std::vector<std::string> stems = {"~fsc1_12", "~fsc11_2", "~fsc1_12"};
  for (size_t i = 0; i < stems.size(); ++i) {
    std::optional<platform::RunFileName> parsed = platform::ParseRunFileName(run->temp_files()[i]);
    ASSERT_TRUE(parsed) << run->temp_files()[i];
    EXPECT_EQ(parsed->stem, stems[i]);
    EXPECT_EQ(parsed->run_id, run_id);
  }
  EXPECT_NE(run->temp_files()[0], run->temp_files()[2]);
  ASSERT_EQ(other_run->temp_files().size(), 1u);
  const std::string other_id = RunIdOf(other_run->temp_files()[0]);
  EXPECT_NE(other_id, run_id);
  EXPECT_FALSE(platform::TryDeleteFile(Path(platform::RunMarkerName(run_id))))
      << "the marker is held while the run has copies";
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
  EXPECT_FALSE(std::filesystem::exists(Path(platform::RunMarkerName(run_id))));
  others->Seek(0);
  EXPECT_EQ(others->ReadAll(), ToBytes("payload")) << "the other run's copy is intact";
  EXPECT_TRUE(std::filesystem::exists(Path(platform::RunMarkerName(other_id))));
  EXPECT_TRUE(std::filesystem::exists(Path("~bc05")));
}

// A killed run leaves its copies, with its marker or without; the next engine
// started there removes them, and keeps those of a run that another process
// is still running.
TEST_F(TempCopiesTest, EngineStartRemovesKilledRunsCopiesOnly) {
  const std::vector<std::string> dead = {
      "~fsc1_12-00000000000000aa-0123456789abcdef.tmp",  // its marker is gone
      "~vestrak-00000000000000bb.run",                   // a marker no one holds
      "~bc0_3-00000000000000bb-0123456789abcdef.tmp",
      "~fsh7_0-00000000000000bb-fedcba9876543210.tmp",
  };
  for (const std::string& name : dead) WriteBytes(Path(name), ToBytes("left"));
  WriteBytes(Path("~fsx1_1-00000000000000aa-0123456789abcdef.tmp"), ToBytes("not a copy"));
  platform::test_util::HoldingChild live_run([&] {
    // The child ends without unwinding, so its marker stays held until then.
    auto* marker = new platform::RunMarker("");
    WriteBytes(Path(marker->FileName("~fsh2_5")), ToBytes("live"));
  });
  std::vector<std::string> kept;
  for (const std::string& name : TildeFiles(dir_)) {
    if (std::find(dead.begin(), dead.end(), name) == dead.end()) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 3u) << "the live run's marker and copy, the foreign file";

  auto engine = NewEngine("");
  EXPECT_EQ(TildeFiles(dir_), kept);
}

TEST_F(TempCopiesTest, AFinishedRunLeavesNoCopyAndNoMarker) {
  MakeFs({{0, {{"a.dat", ToBytes("old a")}}}});
  Bytes data(3000, 'n');
  Task add = FileTask(TaskOp::kAdd, "n.dat", "n.dat", &data);
  add.compress = 1;
  RunFs({add});
  EXPECT_TRUE(Logged(MessageKind::kNote, "Creating temporary file for n.dat")) << Log();
  EXPECT_EQ(TildeFiles(dir_), std::vector<std::string>{});
}

}  // namespace
}  // namespace vestrak::testing
