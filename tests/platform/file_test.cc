/*
 * Tests File, the handle type that the copy tests also use: reading and writing at its own
 * position, sizing and error messages. Other tests cover the creation and sharing modes, refusal
 * of FIFOs and, for output, of links, opening user paths in any case, file identity, and
 * MakeWritable for read-only outputs. Each test works on real files in a ScopedTempDir and reads
 * them back by path with ReadString. This checks what reached the disk rather than the handle's
 * own view. HoldingChild checks locks across processes, and the read-only case forks a child that
 * gives up root.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/error.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::ReadString;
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
  // Reading from 6 returns the 15 bytes up to size 21, short of the 32 asked: five of world, nine
  // zeros of the gap at 11 to 19, then the final !.
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 15u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(buffer[10], '\0');
  // At end of file Read returns 0 rather than failing.
  EXPECT_EQ(file->Read(buffer, 1), 0u);
  file->SetSize(5);
  file->Sync();
  EXPECT_EQ(file->Position(), 21u);  // SetSize leaves the position alone
  file.reset();
  EXPECT_EQ(ReadString(dir / "a.bin"), "hello");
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
  // The handle was opened for reading only, so the write fails with EBADF.
  EXPECT_EQ(ErrorOf([&] { reader->Write("y", 1); }),
            "write: " + (dir / "ro") + ": Bad file descriptor");
}

TEST(FileTest, CreateNewRefusesExistingFilesAndLinks) {
  ScopedTempDir dir;
  WriteBytes(dir / "old", "keep");
  ASSERT_EQ(::symlink((dir / "old").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  // kCreateNew refuses an existing name, whether a file or a link to one.
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "old", OpenMode::kCreateNew); }), "(no error)");
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "link", OpenMode::kCreateNew); }), "(no error)");
  // A dangling link must not be followed to create the file it names.
  EXPECT_NE(ErrorOf([&] { File::Open(dir / "dangling", OpenMode::kCreateNew); }), "(no error)");
  EXPECT_FALSE(test_util::Exists(dir / "nowhere"));
  EXPECT_EQ(ReadString(dir / "old"), "keep");
  File::Open(dir / "new", OpenMode::kCreateNew)->Write("n", 1);
  EXPECT_EQ(ReadString(dir / "new"), "n");
}

TEST(FileTest, ExclusiveOpenFailsWhileHeldAndNeverTruncatesTheHeldFile) {
  ScopedTempDir dir;
  std::string path = dir / "vestrak0.log";
  auto held = File::Open(path, OpenMode::kCreate, Share::kExclusive);
  held->Write("first run", 9);
  // A second exclusive open is refused before anything is truncated, as the content read next
  // shows.
  EXPECT_EQ(ErrorOf([&] { File::Open(path, OpenMode::kCreate, Share::kExclusive); }),
            "open: " + path + ": file is in use");
  EXPECT_EQ(ReadString(path), "first run");
  // Shared opens are not refused: they only read.
  EXPECT_EQ(File::Open(path, OpenMode::kRead)->Size(), 9u);
  held.reset();
  // With the holder gone, kCreate with exclusive share opens the file and empties it.
  File::Open(path, OpenMode::kCreate, Share::kExclusive);
  EXPECT_EQ(ReadString(path), "");
}

TEST(FileTest, ExclusiveOpenSeesLockOfAnotherProcess) {
  ScopedTempDir dir;
  std::string path = dir / "held";
  WriteBytes(path, "x");
  {
    std::unique_ptr<File> file;
    // The child opens with exclusive share and keeps the handle, so the parent's own exclusive
    // open meets another process's hold.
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
  // Opening a FIFO for reading would block until a writer came, so the test expects an immediate
  // error instead.
  EXPECT_EQ(ErrorOf([&] { File::Open(dir / "pipe", OpenMode::kRead); }),
            "open: " + (dir / "pipe") + ": not a regular file");
}

TEST(FileTest, OpensUserPathsWithBackslashesAndOtherLetterCase) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0755), 0);
  WriteBytes(dir / "Data/ZDATA_01.BIG", "BIGF");
  // The backslash path in another case reaches Data/ZDATA_01.BIG.
  auto file = File::Open(dir.path() + "\\data\\zdata_01.big", OpenMode::kRead);
  EXPECT_EQ(file->Size(), 4u);
  EXPECT_EQ(file->Name(), dir.path() + "\\data\\zdata_01.big");  // messages show the user's name
}

TEST(FileTest, IdentityIsTheSameThroughEveryNameOfAFile) {
  ScopedTempDir dir;
  WriteBytes(dir / "a", "a");
  WriteBytes(dir / "b", "b");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "soft").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "folder").c_str()), 0);
  auto a = File::Open(dir / "a", OpenMode::kRead);
  // A plain name, a hard link, a symbolic link, a path through a linked folder and a case variant
  // all name one file and must give one identity, both by path and through an open handle.
  for (const char* name : {"a", "hard", "soft", "folder/a", "A"}) {
    EXPECT_EQ(IdentityOf(dir / name), a->Identity()) << name;
    EXPECT_EQ(File::Open(dir / name, OpenMode::kRead)->Identity(), a->Identity()) << name;
  }
  EXPECT_NE(IdentityOf(dir / "b"), a->Identity());
  // A missing or empty path gives no identity rather than an error.
  EXPECT_EQ(IdentityOf(dir / "missing"), std::nullopt);
  EXPECT_EQ(IdentityOf(""), std::nullopt);
}

TEST(FileTest, OutputNeitherTruncatesNorFollowsALink) {
  ScopedTempDir dir;
  ScopedTempDir outside;
  WriteBytes(dir / "old", "keep");
  WriteBytes(outside / "theirs", "theirs");
  // The link target is read-only and outside dir; the last checks show its content and mode were
  // left alone.
  ASSERT_EQ(::chmod((outside / "theirs").c_str(), 0444), 0);
  ASSERT_EQ(::symlink((outside / "theirs").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

  auto old = File::Open(dir / "old", OpenMode::kOutput);
  EXPECT_EQ(old->Identity(), *IdentityOf(dir / "old"));
  EXPECT_EQ(ReadString(dir / "old"), "keep");  // the caller decides about the content
  // kOutput keeps the old content, so the caller truncates with SetSize(0) before writing.
  old->SetSize(0);
  old->Write("new", 3);
  EXPECT_EQ(ReadString(dir / "old"), "new");
  File::Open(dir / "fresh", OpenMode::kOutput)->Write("f", 1);
  EXPECT_EQ(ReadString(dir / "fresh"), "f");

  const struct {
    const char* name;
    const char* message;
  } kRefused[] = {
      {"link", "is a symbolic link, not followed"},
      {"dangling", "is a symbolic link, not followed"},
      {"pipe", "not a regular file"},
  };
  // Links, dangling or not, and FIFOs are refused under both share modes with the same messages.
  for (const auto& c : kRefused) {
    for (Share share : {Share::kShared, Share::kExclusive}) {
      EXPECT_EQ(ErrorOf([&] { File::Open(dir / c.name, OpenMode::kOutput, share); }),
                "open: " + (dir / c.name) + ": " + c.message);
    }
  }
  EXPECT_EQ(ReadString(outside / "theirs"), "theirs");
  struct stat st;
  ASSERT_EQ(::stat((outside / "theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // The dangling link was not followed to create the file it names.
  EXPECT_FALSE(test_util::Exists(outside / "nowhere"));
}

// Without the right to override permissions, a read-only output is opened for
// reading first; MakeWritable then reopens it for writing. Root runs the case
// in a child that gives that right up.
TEST(FileTest, MakeWritableClearsTheReadOnlyAttributeOfTheFileOpened) {
  ScopedTempDir dir;
  // Mode 0777 on the folder lets the unprivileged child reach the file inside it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir / "ro.bin";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  auto overwrite = [&] {
    auto output = File::Open(path, OpenMode::kOutput);
    output->MakeWritable();
    output->SetSize(0);
    output->Write("new", 3);
  };
  if (::geteuid() != 0) {
    overwrite();
  } else {
    const uid_t nobody = 65534;
    // The file is given to nobody so that the child, as its owner, may change its mode.
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    pid_t child = ::fork();
    if (child == 0) {
      // setgid comes before setuid, since once root is given up the process can no longer change
      // its group.
      bool done =
          ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ErrorOf(overwrite) == "(no error)";
      ::_exit(done ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadString(path), "new");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner's write bit is added, so 0444 becomes 0644 and no other bit changes.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace vestrak::platform
