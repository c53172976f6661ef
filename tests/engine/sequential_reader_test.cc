#include "engine/sequential_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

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
// and they stay so while the reader reads on into other chunks.
TEST(SequentialReaderTest, HeldBytesStayTheStreamsWhileReadingGoesOn) {
  const std::vector<uint8_t> content = Counting(100);
  MemoryStream stream(content);
  SequentialReader reader(stream, 16, 4);
  auto slice = [&](size_t offset, size_t n) {
    return std::vector<uint8_t>(content.begin() + offset,
                                content.begin() + std::min(offset + n, content.size()));
  };

  const HeldBytes inside = reader.Hold(4, 8);      // within the first chunk
  const HeldBytes across = reader.Hold(12, 8);     // the first and second chunk
  const HeldBytes later = reader.Hold(60, 10);     // chunks read through to get there
  const HeldBytes past_end = reader.Hold(95, 10);  // only 5 left
  EXPECT_EQ(Bytes(inside), slice(4, 8));
  EXPECT_EQ(Bytes(across), slice(12, 8));
  EXPECT_EQ(Bytes(later), slice(60, 10));
  EXPECT_EQ(Bytes(past_end), slice(95, 10));

  uint8_t behind[4];  // before the current chunk: read on its own
  EXPECT_EQ(reader.Read(2, behind, 4), 4u);
  EXPECT_EQ(std::vector<uint8_t>(behind, behind + 4), slice(2, 4));
  EXPECT_EQ(Bytes(inside), slice(4, 8));
}

}  // namespace
}  // namespace vestrak
