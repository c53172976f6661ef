/*
 * Exercises the Win32 file-system functions against real files in a temporary directory: wildcard
 * search, read-only handling, atomic writes, path expansion, directory creation, and copying and
 * deleting trees. Each test makes what it needs under a ScopedTempDir. It then checks the outcome
 * either with helpers that bypass the code under test (Listing, Exists, ReadString) or with direct
 * Win32 calls. Failures are checked as exact error texts through EXPECT_ERROR_MESSAGE or as false
 * returns, and the affected files are then checked to be unchanged.
 */
#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::Exists;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(FileSystemWin32Test, FindFilesMatchesLongNamesOnlyAndSortsLikeNtfs) {
  ScopedTempDir dir;
  // The names differ in case, in where '_' sorts, in containing a space, in matching only through
  // a short 8.3 name, and in having no extension.
  for (const char* name : {"zdata_01.big", "Zdata_00.BIG", "_under.big", "long name.big",
                           "abcdefghij.bigger", "readme", "x.bin"}) {
    WriteBytes(dir / name, "");
  }
  // A directory that matches *.big. It is reported only when directories are asked for.
  ASSERT_TRUE(::CreateDirectoryA((dir / "folder.big").c_str(), nullptr));
  // Hidden and read-only, to show that these attributes do not filter the results.
  ASSERT_TRUE(::SetFileAttributesA((dir / "x.bin").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

  struct Case {
    const char* mask;
    bool directories;
    std::vector<std::string> expected;
  } cases[] = {
      // "_" sorts after the letters; "abcdefghij.bigger" has the short name
      // ABCDEF~1.BIG, which must not make it match.
      {"*.big", false, {"long name.big", "Zdata_00.BIG", "zdata_01.big", "_under.big"}},
      {"*.BIG",
       true,
       {"folder.big", "long name.big", "Zdata_00.BIG", "zdata_01.big", "_under.big"}},
      {"zdata_0?.big", false, {"Zdata_00.BIG", "zdata_01.big"}},
      {"readme.*", false, {"readme"}},
      {"*.bin", false, {"x.bin"}},  // hidden and read-only files are found
      {"[a]*", false, {}},          // "[" is no wildcard here
  };
  // The expected vectors fix the order that FindFiles returns: case is ignored and '_' comes after
  // the letters.
  for (const Case& c : cases) {
    EXPECT_EQ(FindFiles(dir / c.mask, c.directories), c.expected) << c.mask;
  }
  // A missing directory, and a mask that names only a directory, both give an empty result rather
  // than an error.
  EXPECT_TRUE(FindFiles(dir / "missing\\*.big").empty());
  EXPECT_TRUE(FindFiles(dir.path() + "\\").empty());
}

TEST(FileSystemWin32Test, ReadOnlyFilesResistDeletionAndReplacementUntilCleared) {
  ScopedTempDir dir;
  std::string path = dir / "zdata_00.big";
  std::string source = dir / "~tmp";
  WriteBytes(path, "old");
  WriteBytes(source, "new");
  // IsReadOnly checks the attribute that SetReadOnly set, before either is used to gate the
  // operations below.
  SetReadOnly(path);
  EXPECT_TRUE(IsReadOnly(path));

  EXPECT_FALSE(TryDeleteFile(path));
  EXPECT_ERROR_MESSAGE(DeleteFileOrThrow(path), "delete: " + path + ": file is read-only");
  EXPECT_ERROR_MESSAGE(ReplaceFile(source, path), "replace: " + path + ": file is read-only");
  EXPECT_ERROR_MESSAGE(WriteFileAtomically(path, "x", 1), "write: " + path + ": file is read-only");
  EXPECT_EQ(ReadString(path), "old");
  // The refused write and replace left no temporary file beside the two files that were written.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"zdata_00.big", "~tmp"}));

  ClearReadOnly(path);
  EXPECT_FALSE(IsReadOnly(path));
  // Once the attribute is cleared, ReplaceFile moves source onto path, so source no longer exists.
  ReplaceFile(source, path);
  EXPECT_EQ(ReadString(path), "new");
  EXPECT_FALSE(Exists(source));

  ClearReadOnly(dir / "missing");  // no-op
  EXPECT_FALSE(IsReadOnly(dir / "missing"));
}

TEST(FileSystemWin32Test, AtomicWritesLeaveOnlyTheTarget) {
  ScopedTempDir dir;
  std::string path = dir / "fifa.fat";
  WriteFileAtomically(path, "first", 5);
  // Hidden is set between the two writes to check that an atomic rewrite keeps the target's
  // attributes.
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteFileAtomically(path, "second", 6);
  EXPECT_EQ(ReadString(path), "second");
  EXPECT_EQ(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN,
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  // SaveTextLines ends every line with CRLF, the last one included, and keeps the empty line.
  // LoadTextLines reads them back without adding a trailing empty entry.
  SaveTextLines(dir / "list.txt", {"a", "", "b"});
  EXPECT_EQ(ReadString(dir / "list.txt"), "a\r\n\r\nb\r\n");
  EXPECT_EQ(LoadTextLines(dir / "list.txt"), (std::vector<std::string>{"a", "", "b"}));
  // Neither the atomic writes nor SaveTextLines leave a temporary file.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"fifa.fat", "list.txt"}));
}

TEST(FileSystemWin32Test, PathsAreExpandedWithNativeSeparators) {
  ScopedTempDir dir;
  std::string cwd = CurrentDirectory();
  // The path ends in a separator, so the expectations below append names to it directly.
  ASSERT_EQ(cwd.back(), '\\');
  // An empty path stays empty rather than becoming the current directory.
  EXPECT_EQ(FullPath(""), "");
  // Forward slashes become backslashes, and . and .. are resolved against the current directory.
  EXPECT_EQ(FullPath("a/./b/../c.big"), cwd + "a\\c.big");
  // A trailing slash is kept as a trailing backslash.
  EXPECT_EQ(FullPath(dir.path() + "/sub/"), dir.path() + "\\sub\\");
  EXPECT_EQ(FileNamePart("C:\\x\\y.big"), "y.big");
  // The directory part keeps its trailing backslash, so joining it with FileNamePart gives back
  // the whole path.
  EXPECT_EQ(DirectoryPart("C:\\x\\y.big"), "C:\\x\\");
}

TEST(FileSystemWin32Test, CreateDirectoriesMakesEveryMissingParent) {
  ScopedTempDir dir;
  // Mixed separators and a trailing one; all three missing levels are created.
  CreateDirectories(dir / "a\\b/c\\");
  EXPECT_TRUE(DirectoryExists(dir / "a\\b\\c"));
  CreateDirectories(dir / "a\\b");  // existing: fine
  WriteBytes(dir / "file", "");
  EXPECT_FALSE(DirectoryExists(dir / "file"));
  EXPECT_TRUE(FileExists(dir / "file"));
  // Only the error's prefix is checked, because the rest of the text comes from the system.
  try {
    CreateDirectories(dir / "file\\sub");
    ADD_FAILURE() << "made a directory below a file";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("mkdir: " + (dir / "file\\sub") + ": ", 0), 0u)
        << error.what();
  }
  // The failed call left the existing file untouched.
  EXPECT_EQ(FileSize(dir / "file"), 0u);
}

TEST(FileSystemWin32Test, ShellCopiesTreesAndWildcardsAndDeletesTrees) {
  ScopedTempDir dir;
  CreateDirectories(dir / "src\\sub");
  WriteBytes(dir / "src\\a.fsh", "A");
  WriteBytes(dir / "src\\b.fsh", "B");
  WriteBytes(dir / "src\\c.txt", "C");
  WriteBytes(dir / "src\\sub\\d.fsh", "D");
  CreateDirectories(dir / "only_fsh");

  // A wildcard source copies only the matching files of that folder, and skips the subfolder.
  EXPECT_TRUE(CopyTree(dir / "src\\*.fsh", dir / "only_fsh\\"));
  EXPECT_EQ(Listing(dir / "only_fsh"), (std::vector<std::string>{"a.fsh", "b.fsh"}));
  // Without a wildcard, a folder source is copied whole, subfolders included.
  EXPECT_TRUE(CopyTree(dir / "src\\", dir / "copy"));
  EXPECT_EQ(ReadString(dir / "copy\\sub\\d.fsh"), "D");
  // Missing folders on the way are made; a trailing "\" names a folder.
  EXPECT_TRUE(CopyTree(dir / "src\\a.fsh", dir / "new\\"));
  EXPECT_EQ(ReadString(dir / "new\\a.fsh"), "A");
  EXPECT_TRUE(CopyTree(dir / "src\\a.fsh", dir / "deep\\er\\b.fsh"));
  EXPECT_EQ(ReadString(dir / "deep\\er\\b.fsh"), "A");
  // Wildcard matches always go into a folder, even a single match.
  EXPECT_TRUE(CopyTree(dir / "src\\b*", dir / "matches"));
  EXPECT_EQ(ReadString(dir / "matches\\b.fsh"), "B");
  // Existing files are overwritten, read-only ones too.
  SetReadOnly(dir / "new\\a.fsh");
  EXPECT_TRUE(CopyTree(dir / "src\\b.fsh", dir / "new\\a.fsh"));
  EXPECT_EQ(ReadString(dir / "new\\a.fsh"), "B");
  EXPECT_TRUE(DeleteTree(dir / "only_fsh\\*.fsh"));
  EXPECT_EQ(Listing(dir / "only_fsh"), std::vector<std::string>{});

  // A read-only file deep inside the tree does not stop DeleteTree.
  SetReadOnly(dir / "copy\\sub\\d.fsh");
  EXPECT_TRUE(DeleteTree(dir / "copy\\"));
  EXPECT_FALSE(Exists(dir / "copy"));
  EXPECT_FALSE(DeleteTree(dir / "copy"));  // nothing left to delete
  // Copies that fail, because the source is missing or no file matches, do not create the
  // destination folders.
  EXPECT_FALSE(CopyTree(dir / "missing", dir / "elsewhere\\"));
  EXPECT_FALSE(CopyTree(dir / "src\\*.none", dir / "elsewhere"));
  EXPECT_FALSE(Exists(dir / "elsewhere"));
  EXPECT_FALSE(CopyTree(dir / "src", dir / "src\\sub"));           // into itself
  EXPECT_FALSE(CopyTree(dir / "src\\c.txt", dir / "src\\C.TXT"));  // onto itself
  EXPECT_EQ(ReadString(dir / "src\\c.txt"), "C");

  // An exclusive handle on a file inside the tree makes DeleteTree report failure, and the held
  // file stays.
  auto held = File::Open(dir / "src\\sub\\d.fsh", OpenMode::kReadWrite, Share::kExclusive);
  EXPECT_FALSE(DeleteTree(dir / "src"));
  EXPECT_TRUE(Exists(dir / "src\\sub\\d.fsh"));
}

TEST(FileSystemWin32Test, DeleteTreeRefusesDriveRoots) {
  // Drive roots in both separator styles and a UNC share root are all refused, returning false.
  for (const char* root : {"C:\\", "c:/", "\\\\server\\share\\"}) {
    EXPECT_FALSE(DeleteTree(root)) << root;
  }
}

}  // namespace
}  // namespace vestrak::platform
