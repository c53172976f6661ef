/*
 * Checks ReplacementFile, which writes a new version of a target into a uniquely named temporary
 * file in the target's folder. The temporary file is then either committed by rename over the
 * target or removed. Names have the shape stem, dash, sixteen hex digits, .tmp, and
 * IsUniqueFileName accepts them in any case. A commit keeps the target's mode. It fails with a
 * prefixed message, leaving target and folder unchanged, when the target is read-only or held
 * exclusively here or by another process. RemoveStaleReplacementFiles clears only well-shaped
 * leftovers that no process holds.
 */
#include "platform/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::Exists;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

// Reduces a path to its last component, for comparing with Listing output.
std::string NameOf(const std::string& path) { return FileNamePart(path); }

TEST(ReplacementFileTest, CreatesUniqueHeldFilesBesideTheTarget) {
  ScopedTempDir dir;
  std::string target = dir / "zdata_01.big";
  WriteBytes(target, "old");
  ReplacementFile one(target);
  ReplacementFile two(target);
  EXPECT_NE(one.path(), two.path());
  // Both files sit directly in the target's folder and carry the ~vestrak stem.
  for (const ReplacementFile* file : {&one, &two}) {
    EXPECT_EQ(DirectoryPart(file->path()), dir.path() + "/");
    EXPECT_TRUE(IsUniqueFileName(NameOf(file->path()), "~vestrak")) << file->path();
    EXPECT_FALSE(TryDeleteFile(file->path())) << "held from creation";
  }
  EXPECT_EQ(one.target(), target);
  EXPECT_EQ(ReadString(target), "old");
  // Two calls with the same stem give different names.
  EXPECT_NE(UniqueFileName("~fsh3_12"), UniqueFileName("~fsh3_12"));
}

TEST(UniqueFileNameTest, ShapeIsStemDashSixteenHexDigitsDotTmp) {
  const std::string made = UniqueFileName("~fsh3_12");
  // Traced: the 8-character stem, a dash, 16 hex digits and .tmp make 29 characters.
  EXPECT_EQ(made.size(), std::string("~fsh3_12-0123456789abcdef.tmp").size()) << made;
  EXPECT_TRUE(IsUniqueFileName(made, "~fsh3_12")) << made;
  const struct {
    const char* name;
    bool shaped;
  } cases[] = {
      {"~vestrak-0123456789abcdef.tmp", true},  {"~VESTRAK-0123456789ABCDEF.TMP", true},
      {"~vestrak-0123456789abcdeg.tmp", false}, {"~vestrak-0123456789abcde.tmp", false},
      {"~vestrak_0123456789abcdef.tmp", false}, {"~vestrak-0123456789abcdef.big", false},
      {"~vestrak-0123456789abcdef", false},     {"~tmp", false},
  };
  // Rejected: a non-hex g, 15 digits, an underscore separator, a wrong extension, no extension,
  // and a bare stem. Upper case in every part is accepted.
  for (const auto& c : cases) EXPECT_EQ(IsUniqueFileName(c.name, "~vestrak"), c.shaped) << c.name;
}

TEST(ReplacementFileTest, CommitReplacesTheTargetKeepingItsMode) {
  ScopedTempDir dir;
  std::string target = dir / "fifa.fat";
  WriteBytes(target, "old content");
  // This mode must be carried over to the replacement by the commit.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ino_t old_inode = test_util::Inode(target);
  ReplacementFile file(target);
  file.file().Write("new", 3);
  // The inode is taken before Commit, so finding it at the target afterwards shows a rename.
  ino_t new_inode = test_util::Inode(file.path());
  file.Commit();
  EXPECT_EQ(ReadString(target), "new");
  EXPECT_NE(old_inode, new_inode);
  EXPECT_EQ(test_util::Inode(target), new_inode) << "renamed, not copied";
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 drops the file type bits and compares only the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fifa.fat"});
  EXPECT_NO_THROW(file.Discard());  // nothing left to discard
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fifa.fat"});

  ReplacementFile fresh(dir / "new.bh");  // a target that does not exist yet
  fresh.file().Write("bh", 2);
  fresh.Commit();
  EXPECT_EQ(ReadString(dir / "new.bh"), "bh");
}

TEST(ReplacementFileTest, DiscardAndDestructionRemoveTheFile) {
  ScopedTempDir dir;
  WriteBytes(dir / "t", "old");
  {
    ReplacementFile file(dir / "t");
    file.file().Write("half", 4);
    // Discard removes the file at once, before the scope ends.
    file.Discard();
    EXPECT_FALSE(Exists(file.path()));
    // Left to its destructor, which must also remove it; the listing below shows both are gone and
    // the target untouched.
    ReplacementFile abandoned(dir / "t");
    abandoned.file().Write("half", 4);
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"t"});
  EXPECT_EQ(ReadString(dir / "t"), "old");
}

// Each case leaves the target as it was and no temporary file behind.
TEST(ReplacementFileTest, RefusedCommitLeavesTargetUnchanged) {
  struct Case {
    const char* what;
    // Makes the target refuse the replacement for as long as the result lives.
    std::function<std::shared_ptr<void>(const std::string& target)> refuse;
    std::string message_end;  // after "write: <target>"
  };
  // Each case returns an object whose lifetime keeps the refusal in force. The read-only case
  // needs nothing kept and returns null.
  const std::vector<Case> cases = {
      {"read-only",
       [](const std::string& t) {
         SetReadOnly(t);
         return nullptr;
       },
       ": file is read-only"},
      {"held open here",
       [](const std::string& t) -> std::shared_ptr<void> {
         // An exclusive open in this process, kept as shared_ptr<void> and closed when the refusal
         // is dropped at the end of the iteration.
         return File::Open(t, OpenMode::kRead, Share::kExclusive);
       },
       ": file is in use"},
      {"held by another process",
       [](const std::string& t) {
         // The child releases its handle so nothing closes it before the child exits. The refusal
         // ends when HoldingChild is destroyed and the child is told to exit.
         return std::make_shared<test_util::HoldingChild>(
             [t] { (void)File::Open(t, OpenMode::kRead, Share::kExclusive).release(); });
       },
       ": file is in use"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    std::string target = dir / "zdata_01.big";
    WriteBytes(target, "old");
    // The refusal is set up before the ReplacementFile exists, so only Commit meets it.
    std::shared_ptr<void> refusal = c.refuse(target);
    // The second argument is the prefix that starts the error message.
    ReplacementFile file(target, "write");
    file.file().Write("new", 3);
    EXPECT_EQ(ErrorOf([&] { file.Commit(); }), "write: " + target + c.message_end) << c.what;
    EXPECT_EQ(ReadString(target), "old") << c.what;
    // No temporary file is left even though Commit failed.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"zdata_01.big"}) << c.what;
  }
}

TEST(ReplacementFileTest, CreationFailureNamesTheFolder) {
  ScopedTempDir dir;
  std::string folder = dir / "missing/";
  // The message names the folder, trailing slash included, rather than the temporary file.
  EXPECT_EQ(ErrorOf([&] { ReplacementFile file(folder + "zdata_01.big"); }),
            "create temporary file: " + folder +
                ": No such file or directory; the folder must allow new files");
}

TEST(RemoveStaleReplacementFilesTest, RemovesOnlyLeftoversNoProcessHolds) {
  ScopedTempDir dir;
  std::string target = dir / "zdata_01.big";
  WriteBytes(target, "archive");
  // Two well-shaped leftovers that no process holds; the next three names do not fit the shape and
  // must stay.
  WriteBytes(dir / "~vestrak-00000000deadbeef.tmp", "a dead run's");
  WriteBytes(dir / "~vestrak-00000000000000ff.tmp", "another dead run's");
  WriteBytes(dir / "~vestrak-short.tmp", "not ours");
  WriteBytes(dir / "~vestrak-0123456789abcdeX.tmp", "not ours");
  WriteBytes(dir / "~tmp", "not ours");
  ReplacementFile live(target);
  // The child writes its temporary name to the file child, so the parent can expect that name to
  // survive.
  test_util::HoldingChild child([&] {
    // A live run in another process; the child ends without unwinding, so
    // its file stays held until then.
    auto* file = new ReplacementFile(target);
    WriteBytes(dir / "child", NameOf(file->path()));
  });
  const std::string other_run = ReadString(dir / "child");

  // Only the two dead files go; the files held by this process and by the child are kept.
  EXPECT_EQ(RemoveStaleReplacementFiles(dir.path()), 2);
  std::vector<std::string> expected = {"child",
                                       "zdata_01.big",
                                       "~tmp",
                                       NameOf(live.path()),
                                       other_run,
                                       "~vestrak-short.tmp",
                                       "~vestrak-0123456789abcdeX.tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(dir.path()), expected);
  // A second pass finds nothing, and a missing folder counts as zero rather than failing.
  EXPECT_EQ(RemoveStaleReplacementFiles(dir.path()), 0);
  EXPECT_EQ(RemoveStaleReplacementFiles(dir / "missing"), 0);
}

}  // namespace
}  // namespace vestrak::platform
