// Deterministic sample inputs for the codec's tests and benchmarks: English-like
// text, game-like binary data with repeated structures, random bytes and long
// runs of one byte. Header-only so that a benchmark (one source file) can use it.
#ifndef VESTRAK_BENCH_REFPACK_TEST_DATA_H_
#define VESTRAK_BENCH_REFPACK_TEST_DATA_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vestrak::testdata {

// splitmix64: small, fast and the same on every platform.
class Rng {
 public:
  // The seed is the whole state, so a given seed always yields the same sequence. The generators
  // below default to seeds 1 to 4, so each kind of input is the same bytes on every call with the
  // same size.
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // Each call steps the state by a fixed increment and mixes only a copy of it, so the n-th
    // output depends on nothing but the seed and n.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a value from 0 to n - 1; n must be non-zero, since the remainder by zero is undefined.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Skewed towards small values, like word frequencies.
  uint32_t Skewed(uint32_t n) {
    // The smaller of two draws makes value k come up with chance (2(n - k) - 1) / n². For n = 4
    // that is 7/16 for 0 and 1/16 for 3.
    uint32_t a = Below(n), b = Below(n);
    return a < b ? a : b;
  }

 private:
  uint64_t state_;
};

inline std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed = 1) {
  Rng rng(seed);
  std::vector<uint8_t> data(size);
  // Only the low byte of each 64-bit value is kept, one Next call per byte.
  for (auto& b : data) b = static_cast<uint8_t>(rng.Next());
  return data;
}

inline std::vector<uint8_t> EnglishText(size_t size, uint64_t seed = 2) {
  static const char* const kWords[] = {
      "the",        "of",           "and",         "to",         "a",          "in",
      "is",         "that",         "for",         "it",         "as",         "was",
      "with",       "be",           "by",          "on",         "not",        "he",
      "this",       "are",          "or",          "his",        "from",       "at",
      "which",      "but",          "have",        "an",         "had",        "they",
      "you",        "were",         "their",       "one",        "all",        "we",
      "can",        "her",          "has",         "there",      "been",       "if",
      "more",       "when",         "will",        "would",      "who",        "so",
      "no",         "match",        "player",      "season",     "league",     "goal",
      "keeper",     "stadium",      "team",        "coach",      "archive",    "texture",
      "file",       "system",       "header",      "modder",     "football",   "game",
      "transfer",   "contract",     "striker",     "defender",   "midfield",   "referee",
      "penalty",    "championship", "tournament",  "supporters", "national",   "European",
      "history",    "between",      "through",     "during",     "before",     "another",
      "against",    "without",      "because",     "important",  "different",  "following",
      "possible",   "information",  "development", "government", "experience", "especially",
      "throughout", "considered",   "particular"};
  constexpr uint32_t kCount = sizeof(kWords) / sizeof(kWords[0]);
  Rng rng(seed);
  std::string text;
  // The loop stops only once size is reached, so the text overshoots by at most one word and its
  // separator before the resize trims it.
  text.reserve(size + 64);
  bool sentence_start = true;
  int words_in_sentence = 0;
  while (text.size() < size) {
    std::string word = kWords[rng.Skewed(kCount)];
    // Subtracting 32 turns an ASCII lowercase letter into uppercase. Words that already start with
    // a capital are left as they are.
    if (sentence_start && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 32);
    text += word;
    sentence_start = false;
    ++words_in_sentence;
    // A sentence ends only after at least five words, and then with a chance of 1 in 10. One end
    // in six is followed by a line break, the others by a space.
    if (words_in_sentence > 4 && rng.Below(10) == 0) {
      text += rng.Below(6) == 0 ? ".\r\n" : ". ";
      sentence_start = true;
      words_in_sentence = 0;
    } else {
      text += rng.Below(12) == 0 ? ", " : " ";
    }
  }
  // Cuts the last word wherever size falls, so the result is exactly size bytes.
  text.resize(size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Tables of fixed-size records (ids, small floats, padded names, flags), palette
// images with smooth areas, and vertex lists: the repetition of game data files.
inline std::vector<uint8_t> GameData(size_t size, uint64_t seed = 3) {
  static const char* const kNames[] = {"player_head", "kit_home", "kit_away", "ball",
                                       "crowd",       "pitch",    "net",      "boots",
                                       "banner",      "flag",     "shadow",   "face"};
  Rng rng(seed);
  std::vector<uint8_t> data;
  // One block can pass size before the loop checks it. The largest is an image of 256 × 127 =
  // 32,512 bytes, so the extra 65,536 of reserve covers any overshoot.
  data.reserve(size + 65536);
  // Writes low byte first whatever the host's byte order, so the output is the same on every
  // platform.
  auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) data.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto putf = [&](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(v);
  };
  uint32_t id = 1000;
  while (data.size() < size) {
    switch (rng.Below(3)) {
      case 0: {  // a table of 64-byte records
        uint32_t rows = 16 + rng.Below(200);
        for (uint32_t r = 0; r < rows; ++r) {
          put32(id++);
          put32(rng.Below(4));
          for (int k = 0; k < 4; ++k) putf(static_cast<float>(rng.Below(64)) * 0.25f);
          // The zero-initialised buffer and the copy limit of 23 leave every name zero-padded to
          // the full 24 bytes.
          char name[24] = {};
          std::strncpy(name, kNames[rng.Below(12)], sizeof name - 1);
          data.insert(data.end(), name, name + sizeof name);
          put32(0xFFFFFFFFu);
          put32(rng.Below(3) == 0 ? 0x00010000u : 0u);
          put32(0);
        }
        break;
      }
      case 1: {  // a 8-bit palette image: bands of colours with some noise
        // Width is 64, 128 or 256 and height 32 to 127, giving rows of one band colour.
        uint32_t width = 64u << rng.Below(3), height = 32 + rng.Below(96);
        uint8_t colour = static_cast<uint8_t>(rng.Below(256));
        for (uint32_t y = 0; y < height; ++y) {
          for (uint32_t x = 0; x < width; ++x) {
            // Below(5) - 2 is unsigned arithmetic that wraps, so the cast gives a drift of -2 to
            // +2 modulo 256; colour 1 drifting by -2 becomes 255.
            if (rng.Below(24) == 0) colour = static_cast<uint8_t>(colour + rng.Below(5) - 2);
            // About 1 pixel in 40 is random noise; the band colour carries on unchanged after it.
            data.push_back(rng.Below(40) == 0 ? static_cast<uint8_t>(rng.Below(256)) : colour);
          }
        }
        break;
      }
      default: {  // vertices: position, normal, uv on a coarse grid
        uint32_t count = 64 + rng.Below(512);
        for (uint32_t v = 0; v < count; ++v) {
          // Positions are multiples of 0.5 from -8 to 7.5. The normal is always (0, 1, 0), and the
          // uv values are multiples of 1/16 below 1.
          for (int k = 0; k < 3; ++k) putf(static_cast<float>(rng.Below(32)) * 0.5f - 8.0f);
          putf(0.0f);
          putf(1.0f);
          putf(0.0f);
          putf(static_cast<float>(rng.Below(16)) / 16.0f);
          putf(static_cast<float>(rng.Below(16)) / 16.0f);
        }
        break;
      }
    }
  }
  data.resize(size);
  return data;
}

// Runs of one byte value, each 4 KiB to 64 KiB long.
inline std::vector<uint8_t> LongRuns(size_t size, uint64_t seed = 4) {
  Rng rng(seed);
  std::vector<uint8_t> data;
  data.reserve(size);
  while (data.size() < size) {
    // Runs are 4,096 to 65,536 bytes, since Below(61441) gives 0 to 61,440.
    size_t run = 4096 + rng.Below(61441);
    // Clips the last run so the data ends at exactly size with no resize; a size of 0 returns an
    // empty vector.
    data.insert(data.end(), std::min(run, size - data.size()), static_cast<uint8_t>(rng.Next()));
  }
  return data;
}

}  // namespace vestrak::testdata

#endif  // VESTRAK_BENCH_REFPACK_TEST_DATA_H_
