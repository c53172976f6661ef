// A yardstick for the compressor: the same greedy parse written plainly, as a
// careful C implementation would: 32-bit head and chain tables holding
// positions, a walk of the chain for every search, a candidate passed over when
// the byte at the best length so far differs, and a word-wise compare. It makes
// the same output as RefPackCompress, so the two run on the same input in the
// same benchmark show what the compressor's index gains, whatever the input.
// Header-only so that the benchmark (one source file) can use it.
#ifndef VESTRAK_BENCH_REFPACK_PLAIN_COMPRESSOR_H_
#define VESTRAK_BENCH_REFPACK_PLAIN_COMPRESSOR_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/refpack_command_writer.h"
#include "codecs/refpack_format.h"

namespace vestrak::bench {

inline size_t PlainMatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t k = 2;
  for (; k + 8 <= limit; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) {
      const uint64_t diff = x ^ y;
      return k + static_cast<size_t>(std::endian::native == std::endian::little
                                         ? std::countr_zero(diff)
                                         : std::countl_zero(diff)) /
                     8;
    }
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

inline std::vector<uint8_t> PlainRefPackCompress(const uint8_t* data, size_t size) {
  using namespace refpack;
  std::vector<uint8_t> output(MaxCompressedSize(size) + kWriteSlack);
  uint8_t* op = WriteHeader(output.data(), size);

  constexpr int32_t kNone = -1;
  std::vector<int32_t> head(kHeadSlots, kNone);
  std::vector<int32_t> chain(kChainSlots, kNone);
  auto insert = [&](size_t i) {
    const size_t pair = size_t{data[i]} << 8 | data[i + 1];
    const int32_t previous = head[pair];
    chain[i % kChainSlots] = previous;
    head[pair] = static_cast<int32_t>(i);
    return previous;
  };

  size_t emitted = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    int32_t p = insert(i);
    const size_t limit = std::min(kLongMaxLength, size - i);
    size_t best_length = 2, best_offset = 0;
    for (int tried = 0; p != kNone && i - p < kLongMaxDistance && tried < kMaxCandidates;
         ++tried, p = chain[p % kChainSlots]) {
      const uint8_t* candidate = data + p;
      if (best_length < limit && candidate[best_length] != data[i + best_length]) continue;
      const size_t length = PlainMatchLength(candidate, data + i, limit);
      if (length > best_length) {
        best_length = length;
        best_offset = i - p;
        if (length == limit) break;
      }
    }
    if (!TakesMatch(best_length, best_offset)) continue;
    op = WriteMatch(op, data, size, emitted, i, best_length, best_offset);
    emitted = i + best_length;
    for (size_t k = i + 1; k < emitted && k + 1 < size; ++k) insert(k);
    i = emitted - 1;
  }

  op = WriteEnd(op, data + emitted, size - emitted);
  output.resize(static_cast<size_t>(op - output.data()));
  return output;
}

}  // namespace vestrak::bench

#endif  // VESTRAK_BENCH_REFPACK_PLAIN_COMPRESSOR_H_
