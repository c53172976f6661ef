#include "codecs/refpack_measure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codecs/refpack.h"

namespace vestrak {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RefPackMeasureTest, CountsWhatTheCommandsProduceWhateverTheHeaderSays) {
  Bytes input;
  for (int i = 0; i < 5000; ++i) input.push_back(static_cast<uint8_t>("abcabd"[i % 6] + i / 700));
  Bytes packed = RefPackCompress(input.data(), input.size());
  Bytes wrong_header = packed;
  wrong_header[4] ^= 0x10;  // the declared size only
  Bytes cut = packed;
  cut.resize(packed.size() / 2);

  const struct {
    const char* name;
    Bytes data;
    std::optional<uint64_t> produced;
  } kCases[] = {
      {"whole stream", packed, input.size()},
      {"header declares another size", wrong_header, input.size()},
      {"cut in the middle", cut, std::nullopt},
      {"no end command, ends between commands", {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}, 4},
      {"end command with two literals", {0x10, 0xFB, 0, 0, 2, 0xFE, 'a', 'b'}, 2},
      {"literals past the input", {0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b'}, std::nullopt},
      {"copy before the first byte", {0x10, 0xFB, 0, 0, 3, 0x00, 0x00, 0xFC}, std::nullopt},
      {"header cut short", {0x10, 0xFB, 0}, std::nullopt},
      {"not compressed", {'B', 'I', 'G', 'F', 0, 0}, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RefPackProducedSize(c.data.data(), c.data.size()), c.produced) << c.name;
  }
}

}  // namespace
}  // namespace vestrak
