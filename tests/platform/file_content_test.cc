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

TEST(FileContentTest, AFileThatShrankIsReadAsFarAsItGoes) {
  ScopedTempDir dir;
  const std::vector<uint8_t> bytes = testdata::RandomBytes(200000, 8);
  WriteBytes(dir / "data.bin", bytes);
  auto file = File::Open(dir / "data.bin", OpenMode::kRead);
  std::filesystem::resize_file(dir / "data.bin", 150000);
  const FileContent content(*file, bytes.size());
  EXPECT_FALSE(content.mapped());
  ASSERT_EQ(content.size(), 150000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 150000, content.data()));
}

}  // namespace
}  // namespace vestrak::platform
