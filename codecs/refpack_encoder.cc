// The compressor: one greedy pass over the input with a hash chain keyed by the
// two bytes at each position. The parse is fixed by its constants (see
// refpack_format.h), so every change here must keep the output byte for byte;
// the speed comes only from how the chain is walked and a candidate measured.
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

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The first three bytes in memory of a 32-bit word.
constexpr uint32_t kLow3Bytes =
    std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

inline int FirstDifference(uint64_t diff) {
  return std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                    : std::countl_zero(diff);
}

// The word-wise search reads 8 bytes from the third byte of a position.
constexpr size_t kWordRoom = 16;

// A chain slot holds the links of one position: bits 0-16 the distance back to
// the previous position of the same pair, bits 17-31 the distance to the one
// before that (0 = none closer than 32,768). A near link of 131,071 also stands
// for "none closer than 131,072": from any candidate it leads out of the window.
constexpr uint32_t kNearBits = 17;
constexpr uint32_t kNearMask = (1u << kNearBits) - 1;
constexpr uint32_t kSkipLimit = 1u << (32 - kNearBits);
static_assert(kLongMaxDistance - 1 <= kNearMask, "a near link spans the whole window");
constexpr uint32_t kNoLinks = kNearMask;
inline uint32_t Near(uint32_t link) { return link & kNearMask; }
inline uint32_t Skip(uint32_t link) { return link >> kNearBits; }

// Length of the common prefix of a and b, given that the first `from` bytes are
// equal, up to limit. Reads only below a + limit and b + limit.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t from, size_t limit) {
  size_t k = from;
  while (k + 8 <= limit) {
    const uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) {
      // The first differing byte is the lowest one in memory order.
      return k + static_cast<size_t>(FirstDifference(diff) >> 3);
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

  // head: latest position of each byte pair, -1 = none; chain: the links of each
  // position (mod 131,072) to the earlier positions of the same pair.
  std::unique_ptr<int32_t[]> head(new int32_t[kHeadSlots]);
  std::unique_ptr<uint32_t[]> chain(new uint32_t[kChainSlots]);
  std::fill_n(head.get(), kHeadSlots, -1);
  std::fill_n(chain.get(), kChainSlots, kNoLinks);

  // Links the position i into the chain of its pair and returns the previous
  // position of that pair (-1 = none). last_link holds the links of i - 1, so a
  // run of one byte value does not wait for the slot it has just written.
  uint32_t last_link = kNoLinks;
  auto insert = [&](size_t i) {
    const size_t key = (size_t{data[i]} << 8) | data[i + 1];
    const int32_t first = head[key];
    head[key] = static_cast<int32_t>(i);
    uint32_t link = kNoLinks;
    if (first >= 0 && i - static_cast<size_t>(first) < kLongMaxDistance) {
      const uint32_t near = static_cast<uint32_t>(i - static_cast<size_t>(first));
      uint32_t prev_near;
      if (near == 1) {
        prev_near = Near(last_link);
      } else {
        prev_near = Near(chain[static_cast<size_t>(first) & kChainMask]);
      }
      const uint32_t skip = near + prev_near;
      link = near | (skip < kSkipLimit ? skip << kNearBits : 0);
    }
    chain[i & kChainMask] = link;
    last_link = link;
    return first;
  };
  // The links of the candidate `offset` bytes before i (offset below 131,072).
  auto links = [&](size_t i, size_t offset) { return chain[(i - offset) & kChainMask]; };

  size_t emitted = 0;  // first input byte not yet in the output
  // The last position starts no pair, so only 0 .. size-2 are inserted or searched.
  for (size_t i = 0; i + 1 < size; ++i) {
    const int32_t first = insert(i);
    const size_t limit = std::min(kLongMaxLength, size - i);
    if (limit < 3) continue;  // a match of 2 bytes or less is never taken

    // Candidates nearest first, by offset from i; a candidate must be strictly
    // longer to win, so among equal lengths the nearest stays. The pair itself is
    // known to match.
    const uint8_t* cur = data + i;
    size_t best = 2, best_offset = 0;
    size_t offset = first >= 0 ? i - static_cast<size_t>(first) : kLongMaxDistance;
    if (size - i >= kWordRoom) {
      // A candidate can only beat `best` if it matches up to index best, so one
      // 32-bit compare of the bytes best-3..best rejects most candidates (bytes
      // 0..2 while best is 2; the fourth byte is then masked off).
      size_t probe_at = 0;
      uint32_t probe_mask = kLow3Bytes;
      uint32_t probe = Load32(cur) & probe_mask;
      // Measures one candidate; true once nothing later can be strictly longer.
      auto consider = [&](size_t candidate) {
        const uint8_t* cand = cur - candidate;
        if (((Load32(cand + probe_at) & probe_mask) ^ probe) != 0) [[likely]]
          return false;
        const size_t len = MatchLength(cand, cur, 2, limit);
        if (len <= best) return false;
        best = len;
        best_offset = candidate;
        if (len == limit) return true;
        probe_at = len - 3;
        probe_mask = ~uint32_t{0};
        probe = Load32(cur + probe_at);
        return false;
      };
      // One node after the other by the near links, from `at` with `tried` done.
      auto walk = [&](size_t at, int tried) {
        while (at < kLongMaxDistance && tried < kMaxCandidates) {
          if (consider(at)) return;
          ++tried;
          at += Near(links(i, at));
        }
      };
      // Two walks side by side while the skip links last, a over the odd and b over
      // the even candidates, so that two chain loads are in flight at once; the
      // rest of the walk goes one node after the other.
      if (offset < kLongMaxDistance) {
        size_t a = offset;
        uint32_t la = links(i, a);
        size_t b = a + Near(la);
        int tried = 0;
        for (;;) {
          if (consider(a) || ++tried == kMaxCandidates || b >= kLongMaxDistance) break;
          const uint32_t lb = links(i, b);
          if (consider(b) || ++tried == kMaxCandidates) break;
          if (Skip(la) == 0 || Skip(lb) == 0) [[unlikely]] {
            walk(b + Near(lb), tried);
            break;
          }
          a += Skip(la);
          b += Skip(lb);
          if (a >= kLongMaxDistance) break;
          la = links(i, a);
        }
      }
    } else {
      // Near the end of the input: one byte at a time, one walk.
      for (int tried = 0; offset < kLongMaxDistance && tried < kMaxCandidates; ++tried) {
        const uint8_t* cand = cur - offset;
        // A candidate can only beat `best` if the byte at index best matches.
        if (cand[best] == cur[best]) {
          const size_t len = MatchLength(cand, cur, 2, limit);
          if (len > best) {
            best = len;
            best_offset = offset;
            if (len == limit) break;
          }
        }
        offset += Near(links(i, offset));
      }
    }

    if (best <= 2) continue;
    if (best == 3 && best_offset > kShortMaxDistance) continue;
    if (best == 4 && best_offset > kMediumMaxDistance) continue;

    const uint8_t* literals = data + emitted;
    const size_t lit = EmitLiteralRuns(literals, i - emitted, op);
    op = EmitCopy(op, lit, best, best_offset);
    for (size_t k = 0; k < lit; ++k) *op++ = literals[k];
    emitted = i + best;
    // The positions inside the copy are linked but not searched.
    const size_t inside_end = std::min(emitted, size - 1);
    for (size_t k = i + 1; k < inside_end; ++k) insert(k);
    i = emitted - 1;
  }

  const uint8_t* literals = data + emitted;
  const size_t lit = EmitLiteralRuns(literals, size - emitted, op);
  *op++ = static_cast<uint8_t>(kEnd + lit);
  for (size_t k = 0; k < lit; ++k) *op++ = literals[k];

  output.resize(static_cast<size_t>(op - output.data()));
  return output;
}

}  // namespace vestrak
