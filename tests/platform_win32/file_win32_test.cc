#include "base/error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ReadBytes;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(FileWin32Test, ExclusiveHandleKeepsEveryOtherHandleAndDeletionOut) {
  ScopedTempDir dir;
  std::string path = dir / "held.big";
  WriteBytes(path, "data");
  {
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
  EXPECT_EQ(ReadBytes(path), "data");
  EXPECT_TRUE(TryDeleteFile(path));
}

TEST(FileWin32Test, SharedHandlesAdmitReadersButNotAnExclusiveOpen) {
  ScopedTempDir dir;
  std::string path = dir / "shared.bin";
  WriteBytes(path, "abc");
  auto first = File::Open(path, OpenMode::kRead);
  auto second = File::Open(path, OpenMode::kReadWrite);
  EXPECT_ERROR_MESSAGE(File::Open(path, OpenMode::kRead, Share::kExclusive),
                       "open: " + path + ": file is in use");
  char byte = 0;
  EXPECT_EQ(first->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'a');
}

TEST(FileWin32Test, TransfersArePositionalAndWritesPastTheEndLeaveZeros) {
  ScopedTempDir dir;
  std::string path = dir / "f.bin";
  auto file = File::Open(path, OpenMode::kCreateNew, Share::kExclusive);
  file->Seek(4);
  file->Write("xy", 2);
  EXPECT_EQ(file->Position(), 6u);
  EXPECT_EQ(file->Size(), 6u);
  std::string all(8, '?');
  file->Seek(0);
  EXPECT_EQ(file->Read(all.data(), all.size()), 6u);
  EXPECT_EQ(all.substr(0, 6), std::string("\0\0\0\0xy", 6));
  file->Seek(100);
  EXPECT_EQ(file->Read(all.data(), 1), 0u);  // past the end: nothing, no error
  file->SetSize(5);
  EXPECT_EQ(file->Size(), 5u);
  EXPECT_EQ(file->Position(), 100u);  // SetSize leaves the position alone
  file.reset();
  EXPECT_EQ(ReadBytes(path), std::string("\0\0\0\0x", 5));
}

TEST(FileWin32Test, CreateTruncatesHiddenFilesAndCreateNewRefusesExistingOnes) {
  ScopedTempDir dir;
  std::string path = dir / "hidden.bh";
  WriteBytes(path, "old content");
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  File::Open(path, OpenMode::kCreate)->Write("n", 1);
  EXPECT_EQ(ReadBytes(path), "n");

  try {
    File::Open(path, OpenMode::kCreateNew);
    ADD_FAILURE() << "kCreateNew opened an existing file";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("open: " + path + ": ", 0), 0u) << error.what();
  }
  EXPECT_EQ(ReadBytes(path), "n");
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
    EXPECT_GT(message.size(), ("open: " + path + ": ").size()) << message;
    EXPECT_NE(message.back(), '\n');
  }
}

}  // namespace
}  // namespace vestrak::platform
