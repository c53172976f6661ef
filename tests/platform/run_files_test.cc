/*
 * Checks run markers and the files named after them. A RunMarker creates a held marker file named
 * from a 16-character run id, and its FileName gives names of the form stem, run id, hex part,
 * .tmp. ParseRunFileName splits such a name back into stem and run id. RemoveDeadRunFiles deletes
 * the files of runs whose marker is absent or unheld, and those unheld markers, keeping everything
 * of live runs. It only deletes files whose stem a predicate accepts.
 */
#include "platform/run_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::HoldingChild;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

// The predicate accepts only stems starting with ~fsh, so the ~other1_1 file is left alone.
bool IsCopyStem(std::string_view stem) { return stem.starts_with("~fsh"); }

TEST(RunMarkerTest, IsHeldForTheRunsLifeAndNamesItsFiles) {
  ScopedTempDir dir;
  std::string marker_path;
  {
    RunMarker marker(dir.path());
    marker_path = marker.path();
    EXPECT_EQ(FileNamePart(marker_path), RunMarkerName(marker.id()));
    EXPECT_EQ(marker.id().size(), 16u);
    EXPECT_FALSE(TryDeleteFile(marker_path)) << "held from creation";
    // A second marker in the same folder gets a different id; as a temporary it is destroyed at
    // once.
    EXPECT_NE(RunMarker(dir.path()).id(), marker.id());

    const std::string name = marker.FileName("~fsh3_12");
    // Two names for the same stem differ through their trailing hex part.
    EXPECT_NE(name, marker.FileName("~fsh3_12"));
    std::optional<RunFileName> parsed = ParseRunFileName(name);
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->stem, "~fsh3_12");
    EXPECT_EQ(parsed->run_id, marker.id());
  }
  EXPECT_TRUE(Listing(dir.path()).empty()) << "the marker goes with its run";
}

TEST(RunMarkerTest, ParsesOnlyTheExactShape) {
  const char* const others[] = {
      "~fsh3_12-0123456789abcdef.tmp",                    // one hex part only
      "-0123456789abcdef-0123456789abcdef.tmp",           // no stem
      "~fsh3_12-0123456789abcdeX-0123456789abcdef.tmp",   // run id not hex
      "~fsh3_12-0123456789abcdef-0123456789abcdef.tmpx",  // extension
      "~fsh3_12_0123456789abcdef-0123456789abcdef.tmp",   // separator
      "~vestrak-0123456789abcdef.run",
  };
  for (const char* name : others) EXPECT_FALSE(ParseRunFileName(name)) << name;
  std::optional<RunFileName> upper =
      ParseRunFileName("~bc1_2-0123456789ABCDEF-0123456789ABCDEF.TMP");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->stem, "~bc1_2");
  // Upper-case hex and extension parse too, and the run id comes back as spelled.
  EXPECT_EQ(upper->run_id, "0123456789ABCDEF");
}

// Runs of every state share one folder: only what dead runs left goes.
TEST(RemoveDeadRunFilesTest, RemovesDeadRunsFilesAndKeepsLiveRunsFiles) {
  ScopedTempDir dir;
  // absent has files but no marker file. unheld has a marker file that no process holds.
  const std::string absent = "00000000000000aa", unheld = "00000000000000bb";
  auto copy_of = [](const std::string& run_id, const std::string& stem = "~fsh3_12") {
    return stem + "-" + run_id + "-0123456789abcdef.tmp";
  };
  WriteBytes(dir / copy_of(absent), "marker absent");
  WriteBytes(dir / copy_of(absent, "~fsh1_1"), "marker absent");
  WriteBytes(dir / RunMarkerName(unheld), "");
  WriteBytes(dir / copy_of(unheld), "marker not held");
  // A dead run, but its stem fails IsCopyStem, so it stays.
  WriteBytes(dir / copy_of(absent, "~other1_1"), "a stem of someone else");
  WriteBytes(dir / "~vestrak-00000000deadbeef.tmp", "a replacement file");
  // This and the replacement file above have no run id in the name, so they are not run files and
  // stay.
  WriteBytes(dir / "~fsh3_12-0123456789abcdef.tmp", "an older copy without run id");

  RunMarker own(dir.path());
  WriteBytes(dir / own.FileName("~fsh2_2"), "this process's live run");
  HoldingChild child([&] {
    // A live run in another process; the child ends without unwinding, so its
    // marker stays held until then.
    auto* marker = new RunMarker(dir.path());
    WriteBytes(dir / "child", marker->id());
    WriteBytes(dir / marker->FileName("~fsh4_4"), "another process's live run");
  });
  const std::string child_id = ReadString(dir / "child");

  const std::vector<std::string> dead = {copy_of(absent), copy_of(absent, "~fsh1_1"),
                                         RunMarkerName(unheld), copy_of(unheld)};
  std::vector<std::string> kept;
  for (const std::string& name : Listing(dir.path())) {
    if (std::find(dead.begin(), dead.end(), name) == dead.end()) kept.push_back(name);
  }
  // Traced: 4 is the two copies of absent, plus the copy and the marker of unheld.
  EXPECT_EQ(RemoveDeadRunFiles(dir.path(), IsCopyStem), 4);
  EXPECT_EQ(Listing(dir.path()), kept);
  // The child's marker is held, so it survives with its file.
  EXPECT_TRUE(std::count(kept.begin(), kept.end(), RunMarkerName(child_id)));
  EXPECT_EQ(RemoveDeadRunFiles(dir.path(), IsCopyStem), 0);
  EXPECT_EQ(RemoveDeadRunFiles(dir / "missing", IsCopyStem), 0);
}

}  // namespace
}  // namespace vestrak::platform
