#include "codecs/refpack_measure.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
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

// The walk that proves a stream without writing it says yes exactly where the
// decoder succeeds: on whole streams and on thousands of damaged ones (bytes
// changed, the stream cut, the declared size moved). The large stream goes past
// the output after which no copy can reach too far, where the walk changes.
TEST(RefPackMeasureTest, CheckingWalkAgreesWithTheDecoder) {
  std::mt19937 random(7);
  auto packed_words = [&random](size_t size) {
    Bytes input;
    for (size_t i = 0; i < size; ++i) {
      input.push_back(static_cast<uint8_t>("kit ball net "[random() % 13]));
    }
    for (int i = 0; i < 300; ++i) input.push_back(static_cast<uint8_t>(random()));
    return RefPackCompress(input.data(), input.size());
  };
  auto decodes = [](const Bytes& data) {
    try {
      RefPackDecompress(data.data(), data.size(), "entry");
      return true;
    } catch (const Error&) {
      return false;
    }
  };
  std::vector<Bytes> streams = {{0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'},
                                {0x10, 0xFB, 0, 0, 2, 0xFE, 'a', 'b', 0xFC, 0xFF},
                                {0x10, 0xFB, 0, 0, 0, 0xFF},
                                {0x10, 0xFB, 0}};
  // A copy before the first byte, then the end command with bytes behind it:
  // the walk must look at its checks before it stops at the end command.
  Bytes early_end = {0x10, 0xFB, 0, 0, 11, 0x1D, 0xE3, 'a', 0xFC};
  early_end.resize(400, 0);
  streams.push_back(early_end);
  const struct {
    size_t size;
    int damaged;
  } kWholeStreams[] = {{20000, 3000}, {400000, 300}};
  for (const auto& whole : kWholeStreams) {
    const Bytes packed = packed_words(whole.size);
    streams.push_back(packed);
    for (int i = 0; i < whole.damaged; ++i) {
      Bytes damaged = packed;
      switch (i % 3) {
        case 0:
          damaged[5 + random() % (damaged.size() - 5)] = static_cast<uint8_t>(random());
          break;
        case 1:
          damaged.resize(random() % damaged.size());
          break;
        default:
          damaged[4] = static_cast<uint8_t>(damaged[4] + 1 + random() % 3);
          break;
      }
      streams.push_back(std::move(damaged));
    }
  }
  int clean = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const bool expected = decodes(streams[i]);
    clean += expected;
    ASSERT_EQ(RefPackDecodesCleanly(streams[i].data(), streams[i].size()), expected)
        << "stream " << i;
  }
  EXPECT_GT(clean, 4);  // the table holds streams of both kinds
}

}  // namespace
}  // namespace vestrak
