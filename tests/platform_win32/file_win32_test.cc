/*
 * Tests the File handle class on Windows: sharing, positional transfers, open modes, error texts,
 * file identity, and the checks made by kOutput. Files are made with helpers that bypass File,
 * opened through File::Open with an OpenMode and an optional Share, and checked afterwards with
 * ReadString or IdentityOf. A handle's effects are shown to end once the File is destroyed,
 * whether by leaving a scope or by calling reset.
 */
#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(FileWin32Test, ExclusiveHandleKeepsEveryOtherHandleAndDeletionOut) {
  ScopedTempDir dir;
  std::string path = dir / "held.big";
  WriteBytes(path, "data");
  {
    // While the exclusive handle lives, every open mode, the deletions and the atomic write are
    // refused as "file is in use". The atomic write leaves no temporary file behind.
    auto held = File::Open(path, OpenMode::kReadWrite, Share::kExclusive);
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate}) {
      EXPECT_ERROR_MESSAGE(File::Open(path, mode), "open: " + path + ": file is in use");
    }
    EXPECT_FALSE(TryDeleteFile(path));
    EXPECT_ERROR_MESSAGE(DeleteFileOrThrow(path), "delete: " + path + ": file is in use");
    EXPECT_ERROR_MESSAGE(WriteFileAtomically(path, "new", 3),
                         "write: " + path + ": file is in use");
    EXPECT_EQ(test_util::Listing(dir.path()), std::vector<std::string>{"held.big"});
  }
  // Once the scope has closed the handle, the content is unchanged and deletion succeeds.
  EXPECT_EQ(ReadString(path), "data");
  EXPECT_TRUE(TryDeleteFile(path));
}

TEST(FileWin32Test, SharedHandlesAdmitReadersButNotAnExclusiveOpen) {
  ScopedTempDir dir;
  std::string path = dir / "shared.bin";
  WriteBytes(path, "abc");
  // Default opens share with each other, readers and writers alike, but an exclusive open is
  // refused while any of them is held.
  auto first = File::Open(path, OpenMode::kRead);
  auto second = File::Open(path, OpenMode::kReadWrite);
  EXPECT_ERROR_MESSAGE(File::Open(path, OpenMode::kRead, Share::kExclusive),
                       "open: " + path + ": file is in use");
  char byte = 0;
  // The refused exclusive open left the first handle usable.
  EXPECT_EQ(first->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'a');
}

TEST(FileWin32Test, TransfersArePositionalAndWritesPastTheEndLeaveZeros) {
  ScopedTempDir dir;
  std::string path = dir / "f.bin";
  auto file = File::Open(path, OpenMode::kCreateNew, Share::kExclusive);
  // Seeking to 4 and writing 2 bytes grows the file to 6 bytes, and bytes 0 to 3 read as zeros.
  file->Seek(4);
  file->Write("xy", 2);
  EXPECT_EQ(file->Position(), 6u);
  EXPECT_EQ(file->Size(), 6u);
  // The buffer holds 8 bytes, so the read returning 6 shows that it stops at the end of the file.
  std::string all(8, '?');
  file->Seek(0);
  EXPECT_EQ(file->Read(all.data(), all.size()), 6u);
  EXPECT_EQ(all.substr(0, 6), std::string("\0\0\0\0xy", 6));
  file->Seek(100);
  EXPECT_EQ(file->Read(all.data(), 1), 0u);  // past the end: nothing, no error
  // Cutting the size to 5 drops the y.
  file->SetSize(5);
  EXPECT_EQ(file->Size(), 5u);
  EXPECT_EQ(file->Position(), 100u);  // SetSize leaves the position alone
  // The handle is closed before the file is read back through its path.
  file.reset();
  EXPECT_EQ(ReadString(path), std::string("\0\0\0\0x", 5));
}

TEST(FileWin32Test, CreateTruncatesHiddenFilesAndCreateNewRefusesExistingOnes) {
  ScopedTempDir dir;
  std::string path = dir / "hidden.bh";
  WriteBytes(path, "old content");
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // kCreate truncates even a hidden file. The File returned by Open is destroyed at the end of
  // this statement, which closes it before the read.
  File::Open(path, OpenMode::kCreate)->Write("n", 1);
  EXPECT_EQ(ReadString(path), "n");

  try {
    File::Open(path, OpenMode::kCreateNew);
    ADD_FAILURE() << "kCreateNew opened an existing file";
  } catch (const Error& error) {
    // Only the prefix is fixed, because the text after it comes from the system.
    EXPECT_EQ(std::string(error.what()).rfind("open: " + path + ": ", 0), 0u) << error.what();
  }
  EXPECT_EQ(ReadString(path), "n");
}

TEST(FileWin32Test, MissingFileErrorCarriesTheSystemText) {
  ScopedTempDir dir;
  std::string path = dir / "missing.big";
  try {
    File::Open(path, OpenMode::kRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const Error& error) {
    std::string message = error.what();
    EXPECT_EQ(message.rfind("open: " + path + ": ", 0), 0u) << message;
    // The system's message must follow the prefix, and no trailing newline may be left on it.
    EXPECT_GT(message.size(), ("open: " + path + ": ").size()) << message;
    EXPECT_NE(message.back(), '\n');
  }
}

TEST(FileWin32Test, IdentityIsTheSameThroughEveryNameOfAFileEvenWhileHeld) {
  ScopedTempDir dir;
  WriteBytes(dir / "a.big", "a");
  WriteBytes(dir / "b.big", "b");
  // The hard link gives a.big a second name.
  ASSERT_TRUE(::CreateHardLinkA((dir / "hard.big").c_str(), (dir / "a.big").c_str(), nullptr));
  auto held = File::Open(dir / "a.big", OpenMode::kReadWrite, Share::kExclusive);
  for (const char* name : {"a.big", "A.BIG", "hard.big"}) {
    // IdentityOf gives the held handle's identity for a different case of the name and for the
    // hard link, even while the file is held exclusively.
    EXPECT_EQ(IdentityOf(dir / name), held->Identity()) << name;
  }
  EXPECT_NE(IdentityOf(dir / "b.big"), held->Identity());
  // A missing file yields nullopt rather than an error.
  EXPECT_EQ(IdentityOf(dir / "missing"), std::nullopt);
}

TEST(FileWin32Test, OutputNeitherTruncatesNorFollowsALinkNorOpensADevice) {
  ScopedTempDir dir;
  WriteBytes(dir / "old", "keep");
  // kOutput opens an existing file without truncating it.
  auto old = File::Open(dir / "old", OpenMode::kOutput);
  EXPECT_EQ(ReadString(dir / "old"), "keep");
  EXPECT_EQ(old->Identity(), IdentityOf(dir / "old"));
  old.reset();
  // NUL is a reserved device name in any directory, and kOutput refuses it.
  EXPECT_ERROR_MESSAGE(File::Open(dir / "NUL", OpenMode::kOutput),
                       "open: " + (dir / "NUL") + ": not a regular file");

  WriteBytes(dir / "theirs", "theirs");
  // Links need a privilege (or developer mode) on Windows; without it there is
  // nothing to check. Wine makes a host link, which Windows programs see as the
  // file it points to.
  const DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const bool made =
      ::CreateSymbolicLinkA((dir / "link").c_str(), (dir / "theirs").c_str(), kUnprivileged);
  // The link is used only if the system reports it as a reparse point.
  const DWORD attributes = ::GetFileAttributesA((dir / "link").c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic link that the system shows as one could be made";
  }
  // The link is refused rather than followed, and the file it points to keeps its content.
  EXPECT_ERROR_MESSAGE(File::Open(dir / "link", OpenMode::kOutput),
                       "open: " + (dir / "link") + ": is a symbolic link, not followed");
  EXPECT_EQ(ReadString(dir / "theirs"), "theirs");
}

TEST(FileWin32Test, MakeWritableClearsTheReadOnlyAttributeOfTheFileOpened) {
  ScopedTempDir dir;
  std::string path = dir / "ro.bh";
  WriteBytes(path, "old");
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  {
    // kOutput opens the file even though it is read-only. MakeWritable clears that attribute on
    // the opened file, so the truncation and write that follow succeed.
    auto output = File::Open(path, OpenMode::kOutput);
    output->MakeWritable();
    output->SetSize(0);
    output->Write("new", 3);
  }
  EXPECT_EQ(ReadString(path), "new");
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);  // the other attributes stay
}

}  // namespace
}  // namespace vestrak::platform
