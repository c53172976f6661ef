#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::ReadBytes;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(FileTest, ReadsWritesAndResizesAtItsOwnPosition) {
  ScopedTempDir dir;
  auto file = File::Open(dir / "a.bin", OpenMode::kCreate);
  file->Write("hello world", 11);
  EXPECT_EQ(file->Position(), 11u);
  file->Seek(20);  // writing past the end leaves a zero-filled gap
  file->Write("!", 1);
  EXPECT_EQ(file->Size(), 21u);
  char buffer[32] = {};
  file->Seek(6);
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 15u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(buffer[10], '\0');
  EXPECT_EQ(file->Read(buffer, 1), 0u);
  file->SetSize(5);
  file->Sync();
  EXPECT_EQ(file->Position(), 21u);  // SetSize leaves the position alone
  file.reset();
  EXPECT_EQ(ReadBytes(dir / "a.bin"), "hello");
}

TEST(FileTest, ErrorsNameTheOperationPathAndSystemText) {
  ScopedTempDir dir;
  std::string missing = dir / "missing.big";
  EXPECT_EQ(ErrorOf([&] { File::Open(missing, OpenMode::kRead); }),
            "open: " + missing + ": No such file or directory");
  EXPECT_EQ(ErrorOf([&] { File::Open(dir.path(), OpenMode::kRead); }),
            "open: " + dir.path() + ": Is a directory");
  WriteBytes(dir / "ro", "x");
  auto reader = File::Open(dir / "ro", OpenMode::kRead);
  EXPECT_EQ(ErrorOf([&] { reader->Write("y", 1); }),
            "write: " + (dir / "ro") + ": Bad file descriptor");
}

TEST(FileTest, CreateNewRefusesExistingFilesAndLinks) {
  ScopedTempDir dir;
  WriteBytes(dir / "old", "keep");
  ASSERT_EQ(::symlink((dir / "old").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "old", OpenMode::kCreateNew); }), "(no error)");
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "link", OpenMode::kCreateNew); }), "(no error)");
  // A dangling link must not be followed to create the file it names.
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "dangling", OpenMode::kCreateNew); }), "(no error)");
  EXPECT_FALSE(test_util::Exists(dir / "nowhere"));
  EXPECT_EQ(ReadBytes(dir / "old"), "keep");
  File::Open(dir / "new", OpenMode::kCreateNew)->Write("n", 1);
  EXPECT_EQ(ReadBytes(dir / "new"), "n");
}

TEST(FileTest, ExclusiveOpenFailsWhileHeldAndNeverTruncatesTheHeldFile) {
  ScopedTempDir dir;
  std::string path = dir / "vestrak0.log";
  auto held = File::Open(path, OpenMode::kCreate, Share::kExclusive);
  held->Write("first run", 9);
  EXPECT_EQ(ErrorOf([&] { File::Open(path, OpenMode::kCreate, Share::kExclusive); }),
            "open: " + path + ": file is in use");
  EXPECT_EQ(ReadBytes(path), "first run");
  // Shared opens are not refused: they only read.
  EXPECT_EQ(File::Open(path, OpenMode::kRead)->Size(), 9u);
  held.reset();
  File::Open(path, OpenMode::kCreate, Share::kExclusive);
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(FileTest, ExclusiveOpenSeesLockOfAnotherProcess) {
  ScopedTempDir dir;
  std::string path = dir / "held";
  WriteBytes(path, "x");
  {
    std::unique_ptr<File> file;
    test_util::HoldingChild child(
        [&] { file = File::Open(path, OpenMode::kReadWrite, Share::kExclusive); });
    EXPECT_EQ(ErrorOf([&] { File::Open(path, OpenMode::kReadWrite, Share::kExclusive); }),
              "open: " + path + ": file is in use");
  }
  EXPECT_NO_THROW(File::Open(path, OpenMode::kReadWrite, Share::kExclusive));
}

TEST(FileTest, RefusesAFifoInsteadOfWaitingForAWriter) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(ErrorOf([&] { File::Open(dir / "pipe", OpenMode::kRead); }),
            "open: " + (dir / "pipe") + ": not a regular file");
}

TEST(FileTest, OpensUserPathsWithBackslashesAndOtherLetterCase) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0755), 0);
  WriteBytes(dir / "Data/ZDATA_01.BIG", "BIGF");
  auto file = File::Open(dir.path() + "\\data\\zdata_01.big", OpenMode::kRead);
  EXPECT_EQ(file->Size(), 4u);
  EXPECT_EQ(file->Name(), dir.path() + "\\data\\zdata_01.big");  // messages show the user's name
}

}  // namespace
}  // namespace vestrak::platform
