#include "engine/sequential_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "bench/refpack_test_data.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak {
namespace {

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

std::vector<uint8_t> Bytes(const HeldBytes& held) {
  return std::vector<uint8_t>(held.data.get(), held.data.get() + held.size);
}

// Held bytes are the stream's, whether shared from a chunk or copied across two,
// and they stay so while the reader reads on into other chunks. Offsets and
// sizes are in units of `unit` bytes, chunks 16 units long.
void HoldAndReadAcrossChunks(SequentialReader& reader, const std::vector<uint8_t>& content,
                             size_t unit) {
  auto slice = [&](size_t offset, size_t n) {
    return std::vector<uint8_t>(content.begin() + offset * unit,
                                content.begin() + std::min((offset + n) * unit, content.size()));
  };
  auto hold = [&](size_t offset, size_t n) { return reader.Hold(offset * unit, n * unit); };

  const HeldBytes inside = hold(4, 8);      // within the first chunk
  const HeldBytes across = hold(12, 8);     // the first and second chunk
  const HeldBytes later = hold(60, 10);     // chunks read through to get there
  const HeldBytes past_end = hold(95, 10);  // only 5 left
  EXPECT_EQ(Bytes(inside), slice(4, 8));
  EXPECT_EQ(Bytes(across), slice(12, 8));
  EXPECT_EQ(Bytes(later), slice(60, 10));
  EXPECT_EQ(Bytes(past_end), slice(95, 10));

  std::vector<uint8_t> behind(4 * unit);  // before the current chunk: read on its own
  EXPECT_EQ(reader.Read(2 * unit, behind.data(), behind.size()), behind.size());
  EXPECT_EQ(behind, slice(2, 4));
  EXPECT_EQ(Bytes(inside), slice(4, 8));
}

TEST(SequentialReaderTest, HeldBytesStayTheStreamsWhileReadingGoesOn) {
  const std::vector<uint8_t> content = Counting(100);
  MemoryStream stream(content);
  SequentialReader reader(stream, 16, 4);
  HoldAndReadAcrossChunks(reader, content, 1);
}

// The same over a file whose chunks are large enough to be mapped.
TEST(SequentialReaderTest, HeldBytesOfAMappedFileStayTheFilesWhileReadingGoesOn) {
  constexpr size_t kUnit = 8192;  // chunks of 128 KiB
  testing::ScopedTempDir dir;
  const std::string path = dir / "archive.big";
  // Bytes that never repeat at a page's distance, so a view off by pages shows.
  const std::vector<uint8_t> content = testdata::RandomBytes(100 * kUnit + 77, 3);
  testing::WriteBytes(path, content);
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  SequentialReader reader(*file, 16 * kUnit, 4);
  HoldAndReadAcrossChunks(reader, content, kUnit);
  reader.ReadToEnd();
}

}  // namespace
}  // namespace vestrak
