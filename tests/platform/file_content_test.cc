/*
 * Checks that FileContent gives the bytes of a stretch of an open file. It reads the stretch into
 * memory when it is smaller than kSmallestMappedFile and maps it otherwise, and mapped() says
 * which way was taken. The stretch is either a prefix of a given size or starts at a given offset.
 * A file that shrank after opening yields only the bytes that remain.
 */
#include "platform/file_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bench/refpack_test_data.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(FileContentTest, GivesTheBytesOfSmallFilesReadAndOfLargerOnesMapped) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = testdata::RandomBytes(300000, 7);
  WriteBytes(dir / "data.bin", bytes);
  struct Case {
    size_t size;
    bool mapped;
  };
  // A prefix of the file up to all of it, on both sides of the mapping threshold.
  const Case cases[] = {
      {0, false},
      {1, false},
      {kSmallestMappedFile - 1, false},
      {kSmallestMappedFile, true},
      {bytes.size(), true},
  };
  auto file = File::Open(dir / "data.bin", OpenMode::kRead);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const FileContent content(*file, c.size);
    EXPECT_EQ(content.mapped(), c.mapped);
    ASSERT_EQ(content.size(), c.size);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + static_cast<long>(c.size), content.data()));
  }
}

// Stretches that start anywhere, on a page boundary or not, mapped or read.
TEST(FileContentTest, GivesTheBytesOfAStretchFromAnyOffset) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = testdata::RandomBytes(300000, 9);
  WriteBytes(dir / "data.bin", bytes);
  auto file = File::Open(dir / "data.bin", OpenMode::kRead);
  // Offsets 4095, 4097 and 65537 are not page-aligned, so a mapping must begin before them and
  // skip ahead.
  for (uint64_t offset : {0, 1, 4095, 4096, 4097, 65537, 200000}) {
    for (size_t size : {size_t{1000}, kSmallestMappedFile, size_t{100000}}) {
      SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(size));
      const FileContent content(*file, offset, size);
      EXPECT_EQ(content.mapped(), size >= kSmallestMappedFile);
      ASSERT_EQ(content.size(), size);
      EXPECT_TRUE(std::equal(content.data(), content.data() + size,
                             bytes.begin() + static_cast<long>(offset)));
    }
  }
}

TEST(FileContentTest, AFileThatShrankIsReadAsFarAsItGoes) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = testdata::RandomBytes(200000, 8);
  WriteBytes(dir / "data.bin", bytes);
  auto file = File::Open(dir / "data.bin", OpenMode::kRead);
  // The file shrinks after it is opened, so the requested 200000 bytes run past its end.
  std::filesystem::resize_file(dir / "data.bin", 150000);
  const FileContent content(*file, bytes.size());
  // Although the request is over the threshold, the shorter file comes back read rather than
  // mapped.
  EXPECT_FALSE(content.mapped());
  ASSERT_EQ(content.size(), 150000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 150000, content.data()));
}

}  // namespace
}  // namespace vestrak::platform
