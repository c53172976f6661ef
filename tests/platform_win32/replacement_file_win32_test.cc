/*
 * Tests ReplacementFile, which creates a temporary file beside a target, holds it open from
 * creation, and on Commit puts it in the target's place. The first test covers the file's name and
 * directory, the hold that keeps it from deletion and cleanup, stale-file removal, and a commit
 * that keeps the target's attributes. The second shows a commit refused while the target is held,
 * and shows that a refused, discarded or abandoned file leaves only the target behind.
 */
#include <algorithm>

#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::Exists;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(ReplacementFileWin32Test, HeldFromCreationUntilItReplacesTheTarget) {
  ScopedTempDir dir;
  std::string target = dir / "zdata_01.big";
  WriteBytes(target, "old");
  ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // A leftover file whose name follows the same pattern, standing for one left by a run that died.
  WriteBytes(dir / "~vestrak-00000000deadbeef.tmp", "a dead run's");
  ReplacementFile file(target);
  EXPECT_EQ(DirectoryPart(file.path()), dir.path() + "\\");
  // The name matches the pattern's length, with only its hex part varying.
  EXPECT_EQ(FileNamePart(file.path()).size(), std::string("~vestrak-0123456789abcdef.tmp").size());
  // The new file is held from creation, so it cannot be deleted, and RemoveStaleReplacementFiles
  // removes only the leftover.
  EXPECT_FALSE(TryDeleteFile(file.path()));
  EXPECT_EQ(RemoveStaleReplacementFiles(dir.path()), 1);
  EXPECT_TRUE(Exists(file.path()));

  file.file().Write("new", 3);
  file.Commit();
  EXPECT_EQ(ReadString(target), "new");
  EXPECT_EQ(::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN,
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  // Commit leaves no temporary file behind.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"zdata_01.big"});
}

TEST(ReplacementFileWin32Test, RefusedCommitAndDiscardLeaveOnlyTheTarget) {
  ScopedTempDir dir;
  std::string target = dir / "zdata_01.big";
  WriteBytes(target, "old");
  {
    auto game = File::Open(target, OpenMode::kRead, Share::kExclusive);
    ReplacementFile file(target);
    file.file().Write("new", 3);
    // The refused Commit raises, and leaving the scope must still remove the temporary file.
    EXPECT_ERROR_MESSAGE(file.Commit(), "replace: " + target + ": file is in use");
  }
  {
    ReplacementFile file(target);
    file.file().Write("new", 3);
    file.Discard();
    // Destroyed without Commit or Discard, it also removes its file, as the listing below shows.
    ReplacementFile abandoned(target);
  }
  EXPECT_EQ(ReadString(target), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"zdata_01.big"});
}

}  // namespace
}  // namespace vestrak::platform
