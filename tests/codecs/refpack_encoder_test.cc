#include <gtest/gtest.h>

#include "base/error.h"
#include "bench/refpack_test_data.h"
#include "codecs/codec_test_util.h"
#include "codecs/refpack.h"
#include "codecs/refpack_byte_lanes.h"
#include "codecs/refpack_reference.h"

namespace vestrak::testing {
namespace {

Bytes Compress(const Bytes& data) { return RefPackCompress(data.data(), data.size()); }

// Compresses, checks the result against the plain transcription of the parse and
// that it decodes back, and returns the commands.
std::vector<Command> CompressChecked(const Bytes& data) {
  Bytes packed = Compress(data);
  EXPECT_EQ(packed, ReferenceCompress(data));
  EXPECT_EQ(RefPackDecompress(packed.data(), packed.size(), "round trip"), data);
  return ParseCommands(packed);
}

TEST(RefPackEncoderTest, KnownOutputs) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes output;
  };
  const Case cases[] = {
      {"empty", {}, {0x10, 0xFB, 0, 0, 0, 0xFC}},
      {"one byte", {'q'}, {0x10, 0xFB, 0, 0, 1, 0xFD, 'q'}},
      {"five bytes", ToBytes("abcde"), {0x10, 0xFB, 0, 0, 5, 0xE0, 'a', 'b', 'c', 'd', 0xFD, 'e'}},
      // One long copy (lit 1, dist 1, len 99) carrying the first byte, then the end.
      {"100 equal bytes", Bytes(100, 'x'), {0x10, 0xFB, 0, 0, 100, 0xC1, 0, 0, 94, 'x', 0xFC}},
      // Seven pending literals: a run of four, three ride with the short copy.
      {"literals before a copy",
       ToBytes("abcdefgefg"),
       {0x10, 0xFB, 0, 0, 10, 0xE0, 'a', 'b', 'c', 'd', 0x03, 0x02, 'e', 'f', 'g', 0xFC}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compress(c.input), c.output) << c.name;
    EXPECT_EQ(ReferenceCompress(c.input), c.output) << c.name;
  }
}

// Random filler with a pattern of `length` bytes at `first` and again `distance`
// bytes later.
Bytes WithRepeat(size_t length, size_t distance, uint64_t seed = 5) {
  const size_t first = 3000;
  Bytes data = testdata::RandomBytes(first + distance + length + 3000, seed);
  Bytes pattern = testdata::RandomBytes(length, seed + 1000);
  std::copy(pattern.begin(), pattern.end(), data.begin() + first);
  std::copy(pattern.begin(), pattern.end(), data.begin() + first + distance);
  return data;
}

TEST(RefPackEncoderTest, ChoosesTheFormByLengthAndDistance) {
  struct Case {
    size_t length, distance;
    bool used;
    Command::Form form;
  };
  const Case cases[] = {
      {3, 500, true, Command::kShort},    {4, 500, true, Command::kShort},
      {10, 500, true, Command::kShort},   {11, 500, true, Command::kMedium},
      {67, 500, true, Command::kMedium},  {68, 500, true, Command::kLong},
      {1028, 2000, true, Command::kLong}, {3, 1024, true, Command::kShort},
      {3, 1025, false, Command::kShort},  {3, 2000, false, Command::kShort},
      {4, 1025, true, Command::kMedium},  {4, 16384, true, Command::kMedium},
      {4, 16385, false, Command::kShort}, {5, 2000, true, Command::kMedium},
      {10, 1025, true, Command::kMedium}, {5, 16385, true, Command::kLong},
      {5, 131071, true, Command::kLong},  {5, 131072, false, Command::kShort},
  };
  for (const Case& c : cases) {
    const std::vector<Command> commands = CompressChecked(WithRepeat(c.length, c.distance));
    const Command* copy = CopyAt(commands, 3000 + c.distance);
    if (!c.used) {
      EXPECT_EQ(copy, nullptr) << c.length << " at " << c.distance;
      continue;
    }
    ASSERT_NE(copy, nullptr) << c.length << " at " << c.distance;
    EXPECT_EQ(copy->form, c.form) << c.length << " at " << c.distance;
    EXPECT_EQ(copy->dist, c.distance) << c.length << " at " << c.distance;
    EXPECT_EQ(copy->len, c.length) << c.length << " at " << c.distance;
  }
}

TEST(RefPackEncoderTest, CapsAMatchAt1028Bytes) {
  const std::vector<Command> commands = CompressChecked(WithRepeat(1029, 2000));
  const Command* copy = CopyAt(commands, 5000);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->len, 1028u);
}

TEST(RefPackEncoderTest, PrefersTheNearestOfEqualMatchesAndTheLongestOverall) {
  Bytes data = testdata::RandomBytes(4000, 11);
  const Bytes pattern = ToBytes("PATTERN-xyz");
  auto put = [&](size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), data.begin() + at);
  };
  put(100, pattern);
  put(600, pattern);
  put(1100, pattern);  // equal to both: the one at 600 is nearest
  put(2000, ToBytes("PATTERN-xyz-long"));
  put(2500, ToBytes("PATTERN-"));
  put(3000, ToBytes("PATTERN-xyz-long"));  // the longer one at 2000 wins over 2500
  const std::vector<Command> commands = CompressChecked(data);
  ASSERT_NE(CopyAt(commands, 1100), nullptr);
  EXPECT_EQ(CopyAt(commands, 1100)->dist, 500u);
  ASSERT_NE(CopyAt(commands, 3000), nullptr);
  EXPECT_EQ(CopyAt(commands, 3000)->dist, 1000u);
  EXPECT_EQ(CopyAt(commands, 3000)->len, 16u);
}

TEST(RefPackEncoderTest, SearchesFiftyCandidatesOnly) {
  // A match behind 49 newer positions of its first pair is found; behind 50 it is not.
  for (size_t others : {size_t{49}, size_t{50}}) {
    Bytes data = testdata::RandomBytes(8000, 12);
    const Bytes target = ToBytes("QZ-the-long-one");
    std::copy(target.begin(), target.end(), data.begin() + 100);
    for (size_t k = 0; k < others; ++k) {
      data[1000 + 40 * k] = 'Q';
      data[1001 + 40 * k] = 'Z';
    }
    std::copy(target.begin(), target.end(), data.begin() + 7000);
    const std::vector<Command> commands = CompressChecked(data);
    const Command* copy = CopyAt(commands, 7000);
    if (others == 49) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->dist, 6900u);
    } else {
      EXPECT_TRUE(copy == nullptr || copy->dist != 6900u);
    }
  }
}

TEST(RefPackEncoderTest, MatchesThePlainParseOnVariedData) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes mixed = testdata::EnglishText(100000, 21);
  Bytes game = testdata::GameData(150000, 22);
  mixed.insert(mixed.end(), game.begin(), game.end());
  Bytes runs = testdata::LongRuns(200000, 23);
  mixed.insert(mixed.end(), runs.begin(), runs.end());
  const Case cases[] = {
      // Longer than the 131,072-slot chain, so its slots are reused.
      {"text", testdata::EnglishText(400000, 24)},
      {"game data", testdata::GameData(400000, 25)},
      {"random", testdata::RandomBytes(150000, 26)},
      {"runs", testdata::LongRuns(300000, 27)},
      {"mixed", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressChecked(c.data);
  }
  for (size_t size = 0; size < 300; ++size) {
    SCOPED_TRACE(size);
    Bytes small = testdata::GameData(size, size);
    CompressChecked(small);
  }
}

// Data whose pairs are all frequent: symbols from a small alphabet that shifts
// every `phase` bytes, so pairs turn hot, go quiet for longer than the window and
// come back, and far more pairs are hot over time than the index has rings for.
Bytes ShiftingAlphabet(size_t size, size_t alphabet, size_t phase, uint64_t seed) {
  testdata::Rng rng(seed);
  Bytes data(size);
  for (size_t k = 0; k < size; ++k) {
    const size_t base = (k / phase * 7) % (256 - alphabet);
    // Repeat an earlier stretch now and then, so that long matches occur too.
    if (k > 64 && rng.Below(16) == 0) {
      const size_t from = k - 1 - rng.Below(static_cast<uint32_t>(std::min<size_t>(k - 1, 60000)));
      const size_t length = std::min<size_t>(3 + rng.Below(40), size - k);
      for (size_t n = 0; n < length; ++n) data[k + n] = data[from + n];
      k += length - 1;
      continue;
    }
    data[k] = static_cast<uint8_t>(base + rng.Below(static_cast<uint32_t>(alphabet)));
  }
  return data;
}

TEST(RefPackEncoderTest, KeepsTheParseWhileHotPairsComeAndGo) {
  struct Case {
    const char* name;
    Bytes data;
  };
  // One pair, frequent, then absent for more than the window, then back; also
  // right at the end of the input, where the byte-wise search takes over.
  Bytes sparse = testdata::RandomBytes(400000, 31);
  for (size_t k = 0; k < 80; ++k) {
    const Bytes word = ToBytes(k % 3 == 0 ? "QZabcdefgh" : k % 3 == 1 ? "QZabcdXY" : "QZabQ");
    std::copy(word.begin(), word.end(), sparse.begin() + 1000 + 37 * k);
    std::copy(word.begin(), word.end(), sparse.begin() + 200000 + 53 * k);
  }
  const Bytes tail = ToBytes("QZabcdefQZabcdQZ");
  std::copy(tail.begin(), tail.end(), sparse.end() - static_cast<long>(tail.size()));
  // Runs of two byte values, long and short, and the pairs of their edges.
  Bytes two_runs;
  testdata::Rng rng(34);
  while (two_runs.size() < 300000) {
    const uint8_t value = rng.Below(2) == 0 ? 'a' : 'b';
    two_runs.insert(two_runs.end(), 1 + rng.Below(rng.Below(4) == 0 ? 3000 : 90), value);
    if (rng.Below(3) == 0) two_runs.push_back(static_cast<uint8_t>('c' + rng.Below(3)));
  }
  // A pair whose first search long enough to turn it hot stops early, on a match
  // of the full 1,028 bytes behind 24 nearer candidates: its ring is filled from
  // the candidates walked and then from the chain. Block a holds 12 of the pair;
  // two copies of it follow, changed a few bytes after each of them; then a copy
  // of a from its 12th on; then searches whose best matches are in a itself.
  Bytes capped = testdata::RandomBytes(20000, 35);
  const auto a = capped.begin() + 1000;
  for (long k = 0; k < 12; ++k) {
    a[40 * k] = 'Q';
    a[40 * k + 1] = 'Z';
  }
  std::copy(a, a + 1500, capped.begin() + 4000);
  for (long k = 0; k < 12; ++k) capped[4000 + 40 * k + 5] ^= 0xFF;
  std::copy(capped.begin() + 4000, capped.begin() + 5500, capped.begin() + 7000);
  std::copy(a + 440, a + 1540, capped.begin() + 10000);
  for (long k = 0; k < 30; ++k) {
    std::copy(a + 40 * (k % 12), a + 40 * (k % 12) + 12, capped.begin() + 13000 + 50 * k);
  }
  const Case cases[] = {
      {"runs", two_runs},
      {"search stopped by the length cap", capped},
      {"many hot pairs", ShiftingAlphabet(700000, 40, 1 << 20, 32)},
      {"shifting pairs", ShiftingAlphabet(900000, 12, 50000, 33)},
      {"sparse pair", sparse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressChecked(c.data);
  }
}

TEST(RefPackEncoderTest, ByteLanesAgreeWithAPlainComparison) {
  alignas(64) uint8_t block[refpack::kLaneBlock];
  testdata::Rng rng(41);
  for (int round = 0; round < 200; ++round) {
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng.Below(round % 2 == 0 ? 3 : 256));
    const uint8_t value =
        static_cast<uint8_t>(round % 2 == 0 ? rng.Below(3) : block[rng.Below(64)]);
    uint64_t expected = 0;
    for (size_t k = 0; k < refpack::kLaneBlock; ++k) expected |= uint64_t{block[k] == value} << k;
    EXPECT_EQ(refpack::EqualBytesPortable(block, value), expected);
    EXPECT_EQ(refpack::EqualBytes(block, value), expected);
  }
}

TEST(RefPackEncoderTest, TakesUpTo16777215BytesAndRefusesMore) {
  Bytes largest(kMaxRefPackInput, 0x55);
  Bytes packed = Compress(largest);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 5), Bytes({0x10, 0xFB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(RefPackDecompress(packed.data(), packed.size(), "largest"), largest);
  largest.push_back(0x55);
  EXPECT_THROW(Compress(largest), Error);
}

}  // namespace
}  // namespace vestrak::testing
