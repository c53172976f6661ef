// The compressor: one greedy pass over the input with a hash chain keyed by the
// two bytes at each position. The parse is fixed by its constants (see
// refpack_format.h), so every change here must keep the output byte for byte;
// the speed comes only from how a candidate is measured.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/refpack_format.h"

namespace vestrak {

namespace {

using namespace refpack;

constexpr size_t kChainMask = kChainSlots - 1;
static_assert((kChainSlots & kChainMask) == 0, "the chain is indexed by a mask");

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of a and b, given that the first `from` bytes are
// equal, up to limit. Reads only below a + limit and b + limit.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t from, size_t limit) {
  size_t k = from;
  while (k + 8 <= limit) {
    const uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) {
      // The first differing byte is the lowest one in memory order.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return k + static_cast<size_t>(bit >> 3);
    }
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

// Appends the pending literals that make up whole literal runs (multiples of 4,
// at most 112 per run) and returns how many are left over (0-3).
inline size_t EmitLiteralRuns(const uint8_t*& literals, size_t pending, uint8_t*& op) {
  while (pending >= 4) {
    size_t field = std::min<size_t>(pending / 4 - 1, 27);
    size_t count = (field + 1) * 4;
    *op++ = static_cast<uint8_t>(kLiteralRun + field);
    std::memcpy(op, literals, count);
    op += count;
    literals += count;
    pending -= count;
  }
  return pending;
}

inline uint8_t* EmitCopy(uint8_t* op, size_t lit, size_t len, size_t offset) {
  const size_t d = offset - 1;
  if (len <= kShortMaxLength && offset <= kShortMaxDistance) {
    op[0] = static_cast<uint8_t>(((d >> 8) << 5) | ((len - 3) << 2) | lit);
    op[1] = static_cast<uint8_t>(d);
    return op + 2;
  }
  if (len <= kMediumMaxLength && offset <= kMediumMaxDistance) {
    op[0] = static_cast<uint8_t>(kMediumCopy | (len - 4));
    op[1] = static_cast<uint8_t>((lit << 6) | (d >> 8));
    op[2] = static_cast<uint8_t>(d);
    return op + 3;
  }
  const size_t l = len - 5;
  op[0] = static_cast<uint8_t>(kLongCopy | ((d >> 16) << 4) | ((l >> 8) << 2) | lit);
  op[1] = static_cast<uint8_t>(d >> 8);
  op[2] = static_cast<uint8_t>(d);
  op[3] = static_cast<uint8_t>(l);
  return op + 4;
}

}  // namespace

std::vector<uint8_t> RefPackCompress(const uint8_t* data, size_t size) {
  if (size > kMaxRefPackInput) {
    throw Error("cannot compress " + std::to_string(size) +
                " bytes: compressed data holds at most 16777215 bytes");
  }
  std::vector<uint8_t> output(MaxCompressedSize(size));
  uint8_t* op = output.data();
  *op++ = kMagic0;
  *op++ = kMagic1;
  *op++ = static_cast<uint8_t>(size >> 16);
  *op++ = static_cast<uint8_t>(size >> 8);
  *op++ = static_cast<uint8_t>(size);

  // head: latest position of each byte pair; chain: for each position (mod
  // 131,072) the previous position of the same pair. -1 = none.
  std::unique_ptr<int32_t[]> head(new int32_t[kHeadSlots]);
  std::unique_ptr<int32_t[]> chain(new int32_t[kChainSlots]);
  std::fill_n(head.get(), kHeadSlots, -1);
  std::fill_n(chain.get(), kChainSlots, -1);

  size_t emitted = 0;  // first input byte not yet in the output
  // The last position starts no pair, so only 0 .. size-2 are inserted or searched.
  for (size_t i = 0; i + 1 < size; ++i) {
    const size_t key = (size_t{data[i]} << 8) | data[i + 1];
    const int32_t first = head[key];
    chain[i & kChainMask] = first;
    head[key] = static_cast<int32_t>(i);
    if (i < emitted) continue;  // inside a copy already written

    const size_t limit = std::min(kLongMaxLength, size - i);
    if (limit < 3) continue;  // a match of 2 bytes or less is never taken

    // Nearest first; a candidate must be strictly longer to win, so among equal
    // lengths the nearest stays. The pair itself is known to match. A candidate can
    // only beat `best` if the byte at index `best` matches, which rejects most of
    // them with one comparison. What remains is the walk itself: up to 50
    // dependent loads from the chain, which no reordering of this loop can shorten
    // without changing which candidates are seen.
    const uint8_t* cur = data + i;
    size_t best = 2, best_offset = 0;
    int32_t p = first;
    for (int tried = 0; p >= 0 && tried < kMaxCandidates; ++tried) {
      const size_t offset = i - static_cast<size_t>(p);
      if (offset >= kLongMaxDistance) break;
      const uint8_t* cand = data + p;
      if (cand[best] == cur[best]) {
        const size_t len = MatchLength(cand, cur, 2, limit);
        if (len > best) {
          best = len;
          best_offset = offset;
          if (len == limit) break;  // nothing later can be strictly longer
        }
      }
      p = chain[static_cast<size_t>(p) & kChainMask];
    }

    if (best <= 2) continue;
    if (best == 3 && best_offset > kShortMaxDistance) continue;
    if (best == 4 && best_offset > kMediumMaxDistance) continue;

    const uint8_t* literals = data + emitted;
    const size_t lit = EmitLiteralRuns(literals, i - emitted, op);
    op = EmitCopy(op, lit, best, best_offset);
    for (size_t k = 0; k < lit; ++k) *op++ = literals[k];
    emitted = i + best;
  }

  const uint8_t* literals = data + emitted;
  const size_t lit = EmitLiteralRuns(literals, size - emitted, op);
  *op++ = static_cast<uint8_t>(kEnd + lit);
  for (size_t k = 0; k < lit; ++k) *op++ = literals[k];

  output.resize(static_cast<size_t>(op - output.data()));
  return output;
}

}  // namespace vestrak
