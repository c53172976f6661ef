#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/run_files.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::Listing;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

bool IsCopyStem(std::string_view stem) { return stem.starts_with("~fsh"); }

// A marker opened without sharing keeps its run's files; a dead run's marker
// and files go, and so do a run's files once its marker is closed.
TEST(RunFilesWin32Test, HeldMarkerKeepsItsFilesAndDeadRunsFilesGo) {
  ScopedTempDir dir;
  WriteBytes(dir / "~vestrak-00000000000000bb.run", "");
  WriteBytes(dir / "~fsh1_1-00000000000000bb-0123456789abcdef.tmp", "marker not held");
  WriteBytes(dir / "~fsh1_2-00000000000000aa-0123456789abcdef.tmp", "marker absent");
  std::string live_copy;
  {
    RunMarker live(dir.path());
    EXPECT_EQ(DirectoryPart(live.path()), dir.path() + "\\");
    EXPECT_FALSE(TryDeleteFile(live.path())) << "held from creation";
    live_copy = live.FileName("~fsh2_2");
    WriteBytes(dir / live_copy, "live");
    EXPECT_EQ(RemoveDeadRunFiles(dir.path(), IsCopyStem), 3);
    std::vector<std::string> expected = {live_copy, FileNamePart(live.path())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.path()), expected);
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{live_copy});
  EXPECT_EQ(RemoveDeadRunFiles(dir.path(), IsCopyStem), 1);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

}  // namespace
}  // namespace vestrak::platform
