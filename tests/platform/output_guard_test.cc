#include "platform/output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(OutputGuardTest, RefusesProtectedAndOpenFilesWhateverNameReachesThem) {
  ScopedTempDir dir;
  WriteBytes(dir / "fifa.fat", "fat");
  WriteBytes(dir / "zdata_00.big", "big");
  WriteBytes(dir / "free.dat", "free");
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "alias").c_str()), 0);
  OutputGuard guard;
  guard.Protect(dir / "fifa.fat", "fifa.fat of the file system");
  guard.Protect(dir / "missing.bh", "never there");
  auto archive = File::Open(dir / "zdata_00.big", OpenMode::kRead);
  auto output = File::Open(dir / "alias/ZDATA_00.BIG", OpenMode::kOutput);

  EXPECT_EQ(guard.Conflict(*IdentityOf(dir / "alias/fifa.fat")), "fifa.fat of the file system");
  EXPECT_EQ(guard.Conflict(output->Identity(), output.get()),
            (dir / "zdata_00.big") + ", a file this run has open");
  EXPECT_EQ(guard.Conflict(*IdentityOf(dir / "free.dat")), "");
  archive.reset();
  EXPECT_EQ(guard.Conflict(output->Identity(), output.get()), "");
  EXPECT_EQ(ReadString(dir / "zdata_00.big"), "big");
}

// A rewrite renames a new archive over the protected name and frees the old
// file's identity, which the system may give to the next new file. A link kept
// to the old file stands for that new file here: it holds the old identity
// without being the protected file any longer.
TEST(OutputGuardTest, AFileReplacedUnderItsNameNoLongerCounts) {
  ScopedTempDir dir;
  WriteBytes(dir / "zdata_00.big", "old archive");
  OutputGuard guard;
  guard.Protect(dir / "zdata_00.big", "zdata_00.big of the file system");
  ASSERT_EQ(::link((dir / "zdata_00.big").c_str(), (dir / "ex.dat").c_str()), 0);
  const FileIdentity old_identity = *IdentityOf(dir / "ex.dat");
  EXPECT_EQ(guard.Conflict(old_identity), "zdata_00.big of the file system");

  WriteBytes(dir / "new.big", "rewritten archive");
  ASSERT_EQ(::rename((dir / "new.big").c_str(), (dir / "zdata_00.big").c_str()), 0);
  EXPECT_EQ(guard.Conflict(old_identity), "");
  ASSERT_EQ(::unlink((dir / "zdata_00.big").c_str()), 0);
  EXPECT_EQ(guard.Conflict(old_identity), "");
}

}  // namespace
}  // namespace vestrak::platform
