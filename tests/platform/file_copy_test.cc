/*
 * Runs CopyFileRange and CopyFileRangeBuffered through one table of cases. Each copier runs with
 * the source in the test folder and, where one exists, in a folder on another file system, so the
 * kernel copier's fallback is exercised too. Each case builds the expected destination in memory
 * from two different byte patterns and copies with both handles parked at odd positions. It then
 * compares the whole destination file. A second test checks that a short source and an unwritable
 * destination give the same messages as plain reads and writes.
 */
#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::ReadString;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

using CopyFunction = std::function<void(File&, uint64_t, File&, uint64_t, uint64_t)>;

// Bytes that differ at every position, so a copy from or to a wrong offset shows.
std::string Pattern(size_t n, uint32_t seed) {
  std::string text(n, '\0');
  uint32_t x = seed;
  for (char& c : text) {
    // Unsigned arithmetic wraps modulo 2^32, and the top byte of the state is kept because the low
    // bits of such a multiply-add sequence repeat with short periods; seeds 1 and 2 give source
    // and destination different bytes.
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return text;
}

// Pairs the label shown by SCOPED_TRACE with the function under test, so both copiers run exactly
// the same cases.
struct Copier {
  const char* name;
  CopyFunction copy;
};

const Copier kCopiers[] = {
    {"kernel", CopyFileRange},
    {"buffered", CopyFileRangeBuffered},
};

// A source on another file system takes the fallback path of CopyFileRange.
std::string OtherFileSystemDirectory() {
  struct stat shm, tmp;
  if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0) return "";
  // An empty result, from a failed stat or from /dev/shm sharing /tmp's device, makes the loop
  // below skip that source folder.
  return shm.st_dev != tmp.st_dev ? "/dev/shm" : "";
}

TEST(FileCopyTest, CopiesRangesToOffsetsAndLeavesPositionsAlone) {
  struct Case {
    size_t source_size, source_offset, destination_size, destination_offset, n;
  };
  // Every case keeps source_offset + n within source_size; the last copies (3 << 20) + 7 bytes
  // from offset 5, ending 5 bytes before the source's end, and starts at byte 299 of a 300-byte
  // destination, so the file grows by about 3 MiB.
  const Case cases[] = {
      {100, 0, 0, 0, 0},                             // nothing
      {100, 10, 50, 20, 30},                         // inside both files
      {100, 0, 10, 40, 100},                         // past the destination's end: zero gap
      {(3 << 20) + 17, 5, 300, 299, (3 << 20) + 7},  // several buffers, odd offsets
  };
  ScopedTempDir dir;
  std::string other = OtherFileSystemDirectory();
  for (const Copier& copier : kCopiers) {
    for (const std::string& source_dir : {dir.path(), other}) {
      if (source_dir.empty()) continue;
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(copier.name) + " from " + source_dir + ": " +
                     std::to_string(c.source_offset) + "+" + std::to_string(c.n) + " to " +
                     std::to_string(c.destination_offset));
        ScopedTempDir source_home(source_dir);
        const std::string source_text = Pattern(c.source_size, 1);
        std::string expected = Pattern(c.destination_size, 2);
        WriteBytes(source_home / "source", source_text);
        WriteBytes(dir / "destination", expected);
        // In the third case 40 + 100 = 140 exceeds the 10-byte destination, so bytes 10 to 39 are
        // expected to read back as zeros.
        if (expected.size() < c.destination_offset + c.n) {
          expected.resize(c.destination_offset + c.n, '\0');
        }
        expected.replace(c.destination_offset, c.n, source_text, c.source_offset, c.n);

        auto source = File::Open(source_home / "source", OpenMode::kRead);
        auto destination = File::Open(dir / "destination", OpenMode::kReadWrite);
        // Positions 3 and 7 match no case's offsets, so a copier that used the handle positions
        // instead of the given offsets, or moved them, fails the checks below.
        source->Seek(3);
        destination->Seek(7);
        AdviseSequentialRead(*source);
        copier.copy(*source, c.source_offset, *destination, c.destination_offset, c.n);
        StartWriteBack(*destination, 0, destination->Size());
        EXPECT_EQ(source->Position(), 3u);
        EXPECT_EQ(destination->Position(), 7u);
        destination.reset();
        // EXPECT_TRUE on == rather than EXPECT_EQ keeps gtest from printing two multi-megabyte
        // strings when they differ.
        EXPECT_TRUE(ReadString(dir / "destination") == expected);
      }
    }
  }
}

TEST(FileCopyTest, ErrorsMatchThoseOfReadingAndWriting) {
  ScopedTempDir dir;
  WriteBytes(dir / "source", Pattern(1000, 3));
  WriteBytes(dir / "destination", "");
  for (const Copier& copier : kCopiers) {
    SCOPED_TRACE(copier.name);
    auto source = File::Open(dir / "source", OpenMode::kRead);
    // The first call asks 501 bytes from offset 500 of a 1000-byte source, one more than remain;
    // the second starts at 2000, past the end. Both must name the source.
    auto destination = File::Open(dir / "destination", OpenMode::kReadWrite);
    // A source that ends early, or before the range begins.
    EXPECT_EQ(ErrorOf([&] { copier.copy(*source, 500, *destination, 0, 501); }),
              dir / "source" + ": unexpected end of data");
    EXPECT_EQ(ErrorOf([&] { copier.copy(*source, 2000, *destination, 0, 1); }),
              dir / "source" + ": unexpected end of data");
    // A destination that cannot be written.
    auto read_only = File::Open(dir / "destination", OpenMode::kRead);
    // The destination was opened for reading only, so the copy's write fails with EBADF and the
    // message carries the destination's path.
    EXPECT_EQ(ErrorOf([&] { copier.copy(*source, 0, *read_only, 0, 10); }),
              "write: " + (dir / "destination") + ": Bad file descriptor");
  }
}

}  // namespace
}  // namespace vestrak::platform
