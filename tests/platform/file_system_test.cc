/*
 * Exercises the path and file-system helpers on real files in temporary folders. Windows-style
 * paths, with backslashes, drive letters and any letter case, are mapped onto the Wine prefix and
 * onto names as they exist on disk. Other tests cover existence, size and folder creation, and
 * deletion refused for read-only, exclusively held or locked files. Wildcard search, CRLF text
 * files, and writers that rename a new file over the old one are checked too. ScopedEnvironment
 * and ScopedWorkingDirectory fix WINEPREFIX, HOME and the working folder for one test, so results
 * can be written as plain strings. Forked children hold locks or run under limits the test process
 * must not keep.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::Exists;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedEnvironment;
using test_util::ScopedTempDir;
using test_util::ScopedWorkingDirectory;
using test_util::WriteBytes;

// ASSERT_EQ in a void helper only returns from the helper, so a failed mkdir marks the test failed
// but the caller carries on.
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(FullPathTest, ExpandsUserPathsLikeWindows) {
  ScopedTempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  // The trailing slash shows that the prefix is joined without doubling the separator, as the
  // drive cases below expect.
  ScopedEnvironment prefix("WINEPREFIX", "/opt/prefix/");
  // Relative inputs resolve against the working folder set above, and a drive letter is lowered to
  // name its entry under dosdevices, so C: becomes c:.
  struct {
    const char* input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"a\\b.big", dir / "a/b.big"},
      {"a/./b/../c", dir / "a/c"},
      {"a\\", dir / "a/"},       // a trailing separator stays
      {"/x/../../y", "/y"},      // ".." stops at the root
      {"/x/link/../y", "/x/y"},  // resolved as text, no link followed
      {"C:\\Program Files\\EA SPORTS\\", "/opt/prefix/dosdevices/c:/Program Files/EA SPORTS/"},
      {"d:/games/../x.big", "/opt/prefix/dosdevices/d:/x.big"},
      {"C:\\..\\..\\x", "/opt/prefix/dosdevices/c:/x"},  // ".." stops at the drive
      {"c:", "/opt/prefix/dosdevices/c:"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.input), c.expected) << c.input;
}

TEST(FullPathTest, WinePrefixDefaultsToHomeDotWine) {
  // An empty WINEPREFIX counts as unset, so the prefix falls back to HOME followed by .wine.
  ScopedEnvironment prefix("WINEPREFIX", "");
  ScopedEnvironment home("HOME", "/home/modder");
  EXPECT_EQ(FullPath("C:\\x"), "/home/modder/.wine/dosdevices/c:/x");
}

TEST(FullPathTest, TakesExistingComponentsInTheirOwnLetterCase) {
  ScopedTempDir dir;
  MakeDir(dir / "Game");
  MakeDir(dir / "Game/Data");
  WriteBytes(dir / "Game/Data/FIFA.FAT", "");
  // Each component is matched against its folder's entries ignoring case, and the spelling found
  // on disk is returned.
  EXPECT_EQ(FullPath(dir.path() + "/GAME/data/fifa.fat"), dir / "Game/Data/FIFA.FAT");
  // Components after the first missing one stay as written.
  EXPECT_EQ(FullPath(dir.path() + "/game/NEW/data"), dir / "Game/NEW/data");
  // An entry that exists as written wins over a case variant.
  MakeDir(dir / "game");
  // With both game and Game present, the exact spelling is taken; data then matches nothing in the
  // new empty game folder and stays as written.
  EXPECT_EQ(FullPath(dir.path() + "/game/data"), dir / "game/data");
  // A drive path reaches the prefix's drive folder through dosdevices.
  ScopedEnvironment prefix("WINEPREFIX", dir / "prefix");
  MakeDir(dir / "prefix");
  MakeDir(dir / "prefix/drive_c");
  MakeDir(dir / "prefix/drive_c/Program Files");
  MakeDir(dir / "prefix/dosdevices");
  // c: is a relative link to drive_c; the result below keeps the link's name in the path, while
  // the entry inside the target is still found in its own case.
  ASSERT_EQ(::symlink("../drive_c", (dir / "prefix/dosdevices/c:").c_str()), 0);
  EXPECT_EQ(FullPath("C:\\PROGRAM FILES\\x"), dir / "prefix/dosdevices/c:/Program Files/x");
}

// Listings of settled folders are cached; a change to the folder must show.
TEST(FullPathTest, SeesEntriesAddedAndRemovedAfterALookUp) {
  ScopedTempDir dir;
  WriteBytes(dir / "Old.txt", "");
  timespec old_times[2] = {{946684800, 0}, {946684800, 0}};  // 1 January 2000
  // Setting the folder's times far back makes it count as settled, so the lookups that follow may
  // come from a cached listing; each check after a change shows no stale listing is used.
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old_times, 0), 0);
  EXPECT_TRUE(FileExists(dir / "OLD.TXT"));
  EXPECT_FALSE(FileExists(dir / "new.txt"));
  WriteBytes(dir / "New.TXT", "");
  EXPECT_TRUE(FileExists(dir / "new.txt"));
  ASSERT_EQ(::unlink((dir / "Old.txt").c_str()), 0);
  EXPECT_FALSE(FileExists(dir / "old.txt"));
}

TEST(NormalizePathTest, MarksDirectories) {
  ScopedTempDir temp;
  std::filesystem::create_directory(temp / "sub");
  ScopedWorkingDirectory in_temp(temp.path());
  // Expected results are built from FullPath of the folder plus a separator, so they take the same
  // form that NormalizePath returns.
  const std::string dir = FullPath(temp.path()) + kSeparator;
  const char sep = kSeparator;
  EXPECT_EQ(NormalizePath("", true), "");
  EXPECT_EQ(NormalizePath("file.txt", false), dir + "file.txt");
  // new does not exist, so only the directory flag adds the separator here.
  EXPECT_EQ(NormalizePath("new", true), dir + "new" + sep);
  // An existing directory gets its separator even when not asked for.
  EXPECT_EQ(NormalizePath("sub", false), dir + "sub" + sep);
  EXPECT_EQ(NormalizePath("sub\\", false), dir + "sub" + sep);
  EXPECT_EQ(NormalizePath("sub\\..\\x\\.\\y.dat", false), dir + "x" + sep + "y.dat");
}

TEST(PathPartsTest, SplitsAtEitherSeparator) {
  EXPECT_EQ(FileNamePart("a\\b/c.big"), "c.big");
  // The directory part keeps its separators as written, mixed and including the last; a name with
  // no separator has an empty directory part.
  EXPECT_EQ(DirectoryPart("a\\b/c.big"), "a\\b/");
  EXPECT_EQ(FileNamePart("c.big"), "c.big");
  EXPECT_EQ(DirectoryPart("c.big"), "");
  // A trailing separator leaves an empty file name.
  EXPECT_EQ(FileNamePart("dir\\"), "");
  EXPECT_EQ(CurrentDirectory().back(), kSeparator);
}

TEST(FileSystemTest, ExistenceSizeAndDirectories) {
  ScopedTempDir dir;
  WriteBytes(dir / "f", "12345");
  EXPECT_TRUE(FileExists(dir / "f"));
  // FileExists is false for a folder and DirectoryExists false for a file, while PathExists
  // accepts either.
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(DirectoryExists(dir.path()));
  EXPECT_FALSE(DirectoryExists(dir / "f"));
  EXPECT_TRUE(PathExists(dir / "F"));  // letter case ignored
  EXPECT_FALSE(PathExists(dir / "g"));
  // A backslash and another letter case are accepted here too.
  EXPECT_EQ(FileSize(dir.path() + "\\F"), 5u);
  EXPECT_EQ(ErrorOf([&] { FileSize(dir / "g"); }),
            "stat: " + (dir / "g") + ": No such file or directory");

  CreateDirectories(dir.path() + "\\a\\b\\c\\");
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  CreateDirectories(dir / "A/B");  // existing, in other case: nothing to do
  // A single a folder in the listing shows that A/B matched the existing a/b and nothing new was
  // made.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a", "f"}));
  // mkdir fails with ENOTDIR because a component is a regular file, and the message names the
  // whole requested path.
  EXPECT_EQ(ErrorOf([&] { CreateDirectories(dir / "f/sub"); }),
            "mkdir: " + (dir / "f/sub") + ": Not a directory");
}

TEST(FileSystemTest, ReadOnlyFileCannotBeDeletedEvenAsRoot) {
  ScopedTempDir dir;
  std::string path = dir / "vestrak0.log";
  WriteBytes(path, "x");
  SetReadOnly(path);
  EXPECT_TRUE(IsReadOnly(path));
  // Root could unlink a file without write bits, so the refusal expected here has to come from the
  // delete helpers checking the attribute themselves.
  EXPECT_FALSE(TryDeleteFile(path));
  EXPECT_EQ(ErrorOf([&] { DeleteFileOrThrow(path); }), "delete: " + path + ": file is read-only");
  EXPECT_TRUE(Exists(path));
  ClearReadOnly(path);
  EXPECT_FALSE(IsReadOnly(path));
  EXPECT_TRUE(TryDeleteFile(path));
  EXPECT_FALSE(Exists(path));
  EXPECT_NO_THROW(ClearReadOnly(path));  // missing: nothing to do
  EXPECT_FALSE(TryDeleteFile(path));
  // A directory path returns false rather than removing the folder.
  EXPECT_FALSE(TryDeleteFile(dir.path()));  // a directory is no file
}

TEST(FileSystemTest, FileHeldOpenExclusivelyCannotBeDeleted) {
  ScopedTempDir dir;
  std::string path = dir / "held.log";
  // The exclusive share holds the file for this process, and deletion is refused while the handle
  // lives.
  auto held = File::Open(path, OpenMode::kCreate, Share::kExclusive);
  EXPECT_FALSE(TryDeleteFile(path));
  EXPECT_EQ(ErrorOf([&] { DeleteFileOrThrow(path); }), "delete: " + path + ": file is in use");
  // A shared handle does not keep the file.
  auto shared = File::Open(path, OpenMode::kRead);
  held.reset();
  // The shared reader is still open when the exclusive handle goes, and the delete succeeds all
  // the same.
  EXPECT_TRUE(TryDeleteFile(path));
}

TEST(FileSystemTest, FileLockedByAnotherProcessCannotBeDeleted) {
  ScopedTempDir dir;
  std::string path = dir / "other.log";
  WriteBytes(path, "x");
  {
    // The lambda leaves its descriptor open, so the exclusive flock belongs to the child process
    // and the deletion below must see another process's lock.
    test_util::HoldingChild child([&] { ::flock(::open(path.c_str(), O_RDONLY), LOCK_EX); });
    EXPECT_FALSE(TryDeleteFile(path));
    EXPECT_TRUE(Exists(path));
  }
  // Once the scope has closed, the lock is expected to be gone and the file can be deleted.
  EXPECT_TRUE(TryDeleteFile(path));
}

TEST(FileSystemTest, DeletingALinkLeavesItsTarget) {
  ScopedTempDir dir;
  WriteBytes(dir / "target", "x");
  // The target is made read-only, so a helper that checked the attribute through the link would
  // refuse; deleting the link must succeed and leave the target intact.
  SetReadOnly(dir / "target");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(TryDeleteFile(dir / "link"));
  EXPECT_EQ(ReadString(dir / "target"), "x");
}

TEST(FindFilesTest, MatchesIgnoringCaseFilesOnlyInSearchOrder) {
  ScopedTempDir dir;
  for (const char* name : {"b.BIG", "_x.big", "A.big", "a.big", "[1].big", "c.bh", ".hidden.big"}) {
    WriteBytes(dir / name, "");
  }
  MakeDir(dir / "dir.big");
  WriteBytes(dir / "ro.big", "");
  SetReadOnly(dir / "ro.big");
  // The expected order compares names folded to upper case, where '[' and '_' sort after the
  // letters, and breaks the tie between A.big and a.big by exact bytes.
  std::vector<std::string> expected = {".hidden.big", "A.big",   "a.big", "b.BIG",
                                       "ro.big",      "[1].big", "_x.big"};
  // A mask in another case with a backslash finds every .big file, hidden and read-only ones
  // included, and skips c.bh and the dir.big folder.
  EXPECT_EQ(FindFiles(dir.path() + "\\*.Big"), expected);
  // Index 4 falls between b.BIG and ro.big, as D sorts between B and R.
  expected.insert(expected.begin() + 4, "dir.big");
  EXPECT_EQ(FindFiles(dir / "*.big", /*include_directories=*/true), expected);
  // Brackets are literal in a search pattern, so [1].BIG names one file.
  EXPECT_EQ(FindFiles(dir / "[1].BIG"), (std::vector<std::string>{"[1].big"}));
  // A missing folder, like no match, gives an empty list rather than an error.
  EXPECT_TRUE(FindFiles(dir / "missing/*").empty());
  EXPECT_TRUE(FindFiles(dir / "*.none").empty());
  ScopedWorkingDirectory cwd(dir.path());
  EXPECT_EQ(FindFiles("?.bh"), (std::vector<std::string>{"c.bh"}));
}

TEST(FindFilesTest, PlainNameFindsItselfOrItsOnlyCaseVariant) {
  ScopedTempDir dir;
  WriteBytes(dir / "Kit.fsh", "");
  WriteBytes(dir / "kit.FSH", "");
  WriteBytes(dir / "Ball.fsh", "");
  MakeDir(dir / "sub");
  // The name as written wins over its variants, as on Windows where there are none.
  EXPECT_EQ(FindFiles(dir / "Kit.fsh"), (std::vector<std::string>{"Kit.fsh"}));
  // With a single case variant present, the plain name finds it and returns its spelling on disk.
  EXPECT_EQ(FindFiles(dir / "BALL.FSH"), (std::vector<std::string>{"Ball.fsh"}));
  EXPECT_TRUE(FindFiles(dir / "sub").empty());
  // A plain name that names a folder is returned only when folders are included.
  EXPECT_EQ(FindFiles(dir / "sub", /*include_directories=*/true),
            (std::vector<std::string>{"sub"}));
  EXPECT_TRUE(FindFiles(dir / "none.fsh").empty());
  // The .. entry is never returned as a match, even with folders allowed.
  EXPECT_TRUE(FindFiles(dir / "..", /*include_directories=*/true).empty());
}

TEST(TextFileTest, LinesRoundTripWithCrLf) {
  ScopedTempDir dir;
  SaveTextLines(dir / "list.txt", {"zdata_01.big", "", "x"});
  // Every line, the last included, ends in CRLF, and the empty line is kept.
  EXPECT_EQ(ReadString(dir / "list.txt"), "zdata_01.big\r\n\r\nx\r\n");
  EXPECT_EQ(LoadTextLines(dir / "LIST.TXT"), (std::vector<std::string>{"zdata_01.big", "", "x"}));
  WriteBytes(dir / "unix.txt", "a\nb");
  // Bare LF endings and a missing final line ending are read as well.
  EXPECT_EQ(LoadTextLines(dir / "unix.txt"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ErrorOf([&] { LoadTextLines(dir / "none.txt"); }),
            "open: " + (dir / "none.txt") + ": No such file or directory");
}

TEST(AtomicWriteTest, ReplacesContentKeepingModeAndLeavesNoTemporaryFile) {
  ScopedTempDir dir;
  std::string path = dir / "fifa.fat";
  WriteBytes(path, "old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ino_t old_inode = test_util::Inode(path);
  WriteFileAtomically(path, "new", 3);
  EXPECT_EQ(ReadString(path), "new");
  EXPECT_NE(test_util::Inode(path), old_inode);  // a new file renamed over the old
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The new file takes the old file's permission bits, 0640, rather than a default mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only the target remains, so no temporary file is left beside it.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fifa.fat"});
}

TEST(AtomicWriteTest, WritesThroughALinkIntoTheFileItNames) {
  ScopedTempDir dir;
  WriteBytes(dir / "real.fat", "old");
  ASSERT_EQ(::symlink("real.fat", (dir / "fifa.fat").c_str()), 0);
  // The test expects the new content in real.fat and fifa.fat to stay a link, as the lstat below
  // checks.
  WriteFileAtomically(dir / "fifa.fat", "new", 3);
  EXPECT_EQ(ReadString(dir / "real.fat"), "new");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "fifa.fat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(AtomicWriteTest, RefusesReadOnlyTargetsAndDirectories) {
  ScopedTempDir dir;
  WriteBytes(dir / "ro", "old");
  SetReadOnly(dir / "ro");
  EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(dir / "ro", "new", 3); }),
            "write: " + (dir / "ro") + ": file is read-only");
  EXPECT_EQ(ReadString(dir / "ro"), "old");
  MakeDir(dir / "d");
  // For a folder any error will do; the listings below show nothing was created beside it or
  // inside it.
  EXPECT_NE(ErrorOf([&] { WriteFileAtomically(dir / "d", "new", 3); }), "(no error)");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"d", "ro"}));
  EXPECT_TRUE(Listing(dir / "d").empty());
}

// A write cut short by the file size limit (which binds root too) must leave
// the old file whole and remove its temporary file.
TEST(AtomicWriteTest, FailedWriteLeavesOldFileAsItWas) {
  ScopedTempDir dir;
  std::string path = dir / "fifa.fat";
  WriteBytes(path, "old content");
  // The size limit and the ignored signal are set in a forked child, so they do not bind the test
  // process afterwards.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With RLIMIT_FSIZE at 4096 bytes, a 100000-byte write fails with EFBIG; SIGXFSZ is ignored
    // first so the write returns that error instead of the signal ending the child.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string big(100000, 'x');
    try {
      // The exit status carries the outcome to the parent: 0 only for an error with the EFBIG
      // text, 2 for another error, 1 when nothing was thrown.
      WriteFileAtomically(path, big.data(), big.size());
    } catch (const Error& error) {
      ::_exit(std::string(error.what()).find("File too large") != std::string::npos ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error raised, 2: another error";
  // The old content is whole and the listing holds only the target, so the temporary file was
  // removed after the failure.
  EXPECT_EQ(ReadString(path), "old content");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fifa.fat"});
}

TEST(ReplaceFileTest, RenamesOverTarget) {
  ScopedTempDir dir;
  WriteBytes(dir / "~tmp", "rebuilt");
  WriteBytes(dir / "zdata_01.big", "old");
  // The target is named with a backslash and in upper case, yet the existing lower-case file is
  // replaced and no second file appears.
  ReplaceFile(dir / "~tmp", dir.path() + "\\ZDATA_01.BIG");
  EXPECT_EQ(ReadString(dir / "zdata_01.big"), "rebuilt");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"zdata_01.big"});
}

TEST(ReplaceFileTest, FailuresLeaveBothFilesAsTheyWere) {
  ScopedTempDir dir;
  WriteBytes(dir / "new", "new");
  WriteBytes(dir / "ro", "old");
  SetReadOnly(dir / "ro");
  EXPECT_EQ(ErrorOf([&] { ReplaceFile(dir / "new", dir / "ro"); }),
            "replace: " + (dir / "ro") + ": file is read-only");
  MakeDir(dir / "d");
  EXPECT_NE(ErrorOf([&] { ReplaceFile(dir / "new", dir / "d"); }), "(no error)");
  // A missing source is reported under the source's path, not the target's.
  EXPECT_EQ(ErrorOf([&] { ReplaceFile(dir / "none", dir / "ro"); }),
            "replace: " + (dir / "none") + ": No such file or directory");
  // NEW resolves to the source itself; the checks below show the file is kept, not lost.
  EXPECT_NE(ErrorOf([&] { ReplaceFile(dir / "new", dir / "NEW"); }), "(no error)");
  EXPECT_EQ(ReadString(dir / "new"), "new");
  EXPECT_EQ(ReadString(dir / "ro"), "old");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"d", "new", "ro"}));
}

TEST(ReplaceFileTest, TargetHeldOpenIsNotReplaced) {
  ScopedTempDir dir;
  WriteBytes(dir / "new", "new");
  std::string held_path = dir / "zdata_01.big";
  auto held = File::Open(held_path, OpenMode::kCreate, Share::kExclusive);
  held->Write("old", 3);
  // While an exclusive handle holds the target, both ReplaceFile and WriteFileAtomically refuse,
  // and the listing shows no temporary file left behind.
  EXPECT_EQ(ErrorOf([&] { ReplaceFile(dir / "new", held_path); }),
            "replace: " + held_path + ": file is in use");
  EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(held_path, "new", 3); }),
            "write: " + held_path + ": file is in use");
  EXPECT_EQ(ReadString(held_path), "old");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"new", "zdata_01.big"}));
  held.reset();
  // With the holder closed, the same replace now succeeds.
  ReplaceFile(dir / "new", held_path);
  EXPECT_EQ(ReadString(held_path), "new");
}

TEST(ReplaceFileTest, CopiesAcrossFileSystems) {
  ScopedTempDir here;
  ScopedTempDir there("/dev/shm");
  struct stat a, b;
  ASSERT_EQ(::stat(here.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(there.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system as /tmp";
  std::string content(3 << 20, 'z');  // more than one copy buffer
  WriteBytes(there / "~tmp", content);
  WriteBytes(here / "zdata_01.big", "old");
  // rename cannot cross devices, so the content has to be copied and the source removed; the two
  // listings check both.
  ReplaceFile(there / "~tmp", here / "zdata_01.big");
  EXPECT_EQ(ReadString(here / "zdata_01.big"), content);
  EXPECT_EQ(Listing(here.path()), std::vector<std::string>{"zdata_01.big"});
  EXPECT_TRUE(Listing(there.path()).empty());
}

}  // namespace
}  // namespace vestrak::platform
