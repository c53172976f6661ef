/*
 * Checks CopyTree and DeleteTree on a small fixture tree. CopyTree takes a file, a folder or a
 * wildcard pattern and copies to a new name or into a folder, making missing folders. It
 * overwrites read-only targets and keeps the source's mode. It returns false for missing sources,
 * empty matches, copies onto or into themselves, and link loops. DeleteTree removes files, whole
 * trees and wildcard matches, read-only entries included. It never follows links out of the tree
 * and fails at a file held open.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::Exists;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

using Names = std::vector<std::string>;

// source/ holds a.fsh, b.FSH, notes.txt and sub/c.fsh.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir("source");
    Dir("source/sub");
    WriteBytes(dir_ / "source/a.fsh", "A");
    WriteBytes(dir_ / "source/b.FSH", "B");
    WriteBytes(dir_ / "source/notes.txt", "N");
    WriteBytes(dir_ / "source/sub/c.fsh", "C");
  }
  // An ASSERT in a void helper ends only this helper on failure, not the calling test.
  void Dir(const std::string& name) { ASSERT_EQ(::mkdir((dir_ / name).c_str(), 0755), 0); }
  std::string P(const std::string& name) const { return dir_ / name; }

  ScopedTempDir dir_;
};

TEST_F(TreeTest, CopiesAFileToANewNameOrIntoADirectory) {
  EXPECT_TRUE(CopyTree(P("source/a.fsh"), P("copy.fsh")));
  EXPECT_EQ(ReadString(P("copy.fsh")), "A");
  Dir("into");
  EXPECT_TRUE(CopyTree(P("source/a.fsh"), P("into")));
  EXPECT_EQ(ReadString(P("into/a.fsh")), "A");
  // Overwrites silently, read-only targets too, keeping the source's mode.
  WriteBytes(P("into/b.FSH"), "old");
  SetReadOnly(P("into/b.FSH"));
  ::chmod((P("source/b.FSH")).c_str(), 0600);
  // A trailing slash names a folder, so the copy keeps the source's name inside it.
  EXPECT_TRUE(CopyTree(P("source/b.FSH"), P("into/")));
  EXPECT_EQ(ReadString(P("into/b.FSH")), "B");
  struct stat st;
  ASSERT_EQ(::stat((P("into/b.FSH")).c_str(), &st), 0);
  // The source's 0600 replaces the read-only mode the old target had.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Listing(P("into")), (Names{"a.fsh", "b.FSH"}));
}

TEST_F(TreeTest, MakesMissingFoldersOnTheWay) {
  // The trailing backslash is taken as a folder separator, just as a slash is.
  EXPECT_TRUE(CopyTree(P("source/a.fsh"), P("new\\")));  // a trailing separator names a folder
  EXPECT_EQ(ReadString(P("new/a.fsh")), "A");
  EXPECT_TRUE(CopyTree(P("source/a.fsh"), P("deep/er/b.fsh")));
  EXPECT_EQ(ReadString(P("deep/er/b.fsh")), "A");
}

TEST_F(TreeTest, CopiesAFolderTree) {
  EXPECT_TRUE(CopyTree(P("source"), P("copy")));
  EXPECT_EQ(Listing(P("copy")), (Names{"a.fsh", "b.FSH", "notes.txt", "sub"}));
  EXPECT_EQ(ReadString(P("copy/sub/c.fsh")), "C");
  Dir("into");
  // With a trailing separator on the source, the folder itself lands inside into, not just its
  // contents.
  EXPECT_TRUE(CopyTree(P("source") + "\\", P("into")));
  EXPECT_EQ(ReadString(P("into/source/sub/c.fsh")), "C");
}

TEST_F(TreeTest, WildcardSourceCopiesEveryMatchIntoTheDestination) {
  EXPECT_TRUE(CopyTree(P("source/*.fsh"), P("textures")));  // made when missing
  EXPECT_EQ(Listing(P("textures")), (Names{"a.fsh", "b.FSH"}));
  EXPECT_TRUE(CopyTree(P("source/*"), P("all")));  // folders match too
  EXPECT_EQ(ReadString(P("all/sub/c.fsh")), "C");
}

TEST_F(TreeTest, CopyFailuresReturnFalse) {
  EXPECT_FALSE(CopyTree(P("missing"), P("x")));
  // A pattern that matches nothing fails before the destination is made.
  EXPECT_FALSE(CopyTree(P("source/*.none"), P("x")));
  EXPECT_FALSE(Exists(P("x")));
  EXPECT_FALSE(CopyTree(P("source"), P("source/sub")));          // into itself
  // The test expects A.FSH to be taken as a.fsh, so the copy is refused and the source keeps its
  // content.
  EXPECT_FALSE(CopyTree(P("source/a.fsh"), P("source/A.FSH")));  // onto itself
  EXPECT_EQ(ReadString(P("source/a.fsh")), "A");
  EXPECT_FALSE(CopyTree("", P("x")));
}

TEST_F(TreeTest, CopyStopsAtALinkThatLoopsBack) {
  ASSERT_EQ(::symlink("..", (P("source/sub/up")).c_str()), 0);
  // The loop is reported as failure, but files copied before it stay in place.
  EXPECT_FALSE(CopyTree(P("source"), P("copy")));
  EXPECT_EQ(ReadString(P("copy/sub/c.fsh")), "C");
}

TEST_F(TreeTest, DeletesFilesAndTreesIncludingReadOnlyEntries) {
  SetReadOnly(P("source/sub/c.fsh"));
  EXPECT_TRUE(DeleteTree(P("source/a.fsh")));
  EXPECT_TRUE(DeleteTree(P("source") + "\\"));
  EXPECT_FALSE(Exists(P("source")));
  EXPECT_FALSE(DeleteTree(P("source")));  // nothing left to delete
  // Deleting the file-system root is refused.
  EXPECT_FALSE(DeleteTree("/"));
}

TEST_F(TreeTest, DeleteWithWildcardRemovesEveryMatch) {
  EXPECT_TRUE(DeleteTree(P("source/*.FSH")));
  EXPECT_EQ(Listing(P("source")), (Names{"notes.txt", "sub"}));
  // The upper-case pattern already took both .fsh files, so this one matches nothing and returns
  // false.
  EXPECT_FALSE(DeleteTree(P("source/*.fsh")));
}

TEST_F(TreeTest, DeleteNeverFollowsLinksOutOfTheTree) {
  Dir("outside");
  WriteBytes(P("outside/keep.txt"), "K");
  ASSERT_EQ(::symlink((P("outside")).c_str(), (P("source/sub/link")).c_str()), 0);
  ASSERT_EQ(::symlink((P("outside/keep.txt")).c_str(), (P("source/file_link")).c_str()), 0);
  // Links are removed as entries, so keep.txt, reached through both links, survives.
  EXPECT_TRUE(DeleteTree(P("source")));
  EXPECT_FALSE(Exists(P("source")));
  EXPECT_EQ(ReadString(P("outside/keep.txt")), "K");
}

TEST_F(TreeTest, DeleteStopsAtAFileHeldOpen) {
  auto held = File::Open(P("source/sub/c.fsh"), OpenMode::kReadWrite, Share::kExclusive);
  // The exclusive hold makes the delete fail, and c.fsh keeps its content.
  EXPECT_FALSE(DeleteTree(P("source")));
  EXPECT_EQ(ReadString(P("source/sub/c.fsh")), "C");
}

}  // namespace
}  // namespace vestrak::platform
