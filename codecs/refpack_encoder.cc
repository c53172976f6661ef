// The compressor: one greedy pass over the input. At each position the longest
// match among the 50 nearest earlier positions with the same first two bytes is
// taken (the nearest of equally long ones), so the output is fixed byte for byte
// by the constants in refpack_format.h. The speed comes only from how that
// candidate list is kept and measured (refpack_match_tables.h); every search
// below returns what a plain walk over the same 50 candidates would.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/error.h"
#include "base/scratch_pool.h"
#include "codecs/refpack.h"
#include "codecs/refpack_byte_lanes.h"
#include "codecs/refpack_command_writer.h"
#include "codecs/refpack_format.h"
#include "codecs/refpack_match_tables.h"
#include "codecs/refpack_thread_buffer.h"

namespace vestrak {

namespace {

using namespace refpack;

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

// Index of the first differing byte in memory order of two words that differ.
inline size_t FirstDifference(uint64_t diff) {
  return static_cast<size_t>(std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                        : std::countl_zero(diff)) >>
         3;
}

// The first three bytes in memory of a 32-bit word.
constexpr uint32_t kLow3Bytes =
    std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

// Length of the common prefix of a and b, given that the first `from` bytes are
// equal, up to limit. Reads only below a + limit and b + limit.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t from, size_t limit) {
  size_t k = from;
  while (k + 8 <= limit) {
    const uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) return k + FirstDifference(diff);
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

struct Match {
  size_t length = 2;  // 2: none
  size_t offset = 0;
};

// The searches below read words up to 14 bytes past a position; nearer the end
// of the input the tail search takes over.
constexpr size_t kSearchRoom = 16;

// Search of a hot pair at i, before i joins its ring. `head` is the pair's head
// slot. Ranks count candidates nearest first (rank r = ring slot top + r).
inline Match SearchRing(const MatchTables& t, const uint8_t* data, size_t i, size_t limit,
                        uint32_t head) {
  Match best;
  const uint8_t* cur = data + i;
  const uint32_t ring = (head & ~kHot) >> 6;
  const int top = static_cast<int>(head & kRingMask);
  const uint32_t* positions = t.ring_pos + size_t{ring} * kRingSlots;
  const uint8_t* tags = t.ring_tags + size_t{ring} * kRingSlots;
  // The positions are needed once the tags have picked candidates: fetch them
  // now, beside the tags, instead of after.
  for (uint32_t line = 0; line < kRingSlots; line += 16) __builtin_prefetch(positions + line);
  t.ring_used[ring] = 1;
  auto offset_of_first = [&](uint64_t ranks) {
    return i - positions[(top + std::countr_zero(ranks)) & kRingMask];
  };

  // sameN: ring slots whose candidates agree with cur in bytes 2 .. 2+N-1.
  constexpr uint64_t kCandidateRanks = (uint64_t{1} << kMaxCandidates) - 1;
  const uint64_t same1 = EqualBytes(tags, cur[2]) & std::rotl(kCandidateRanks, top);
  if (same1 == 0) return best;
  const uint64_t same2 = EqualBytes(tags + kTagPlane, cur[3]) & same1;
  const uint64_t same3 = same2 != 0 ? EqualBytes(tags + 2 * kTagPlane, cur[4]) & same2 : 0;
  const uint64_t same4 = same3 != 0 ? EqualBytes(tags + 3 * kTagPlane, cur[5]) & same3 : 0;

  // Candidates that match six bytes or more are measured, nearest first. Ranks
  // grow with the distance, so the first one outside the window ends the list.
  for (uint64_t ranks = std::rotr(same4, top); ranks != 0; ranks &= ranks - 1) {
    const size_t offset = offset_of_first(ranks);
    if (offset >= kLongMaxDistance) break;
    const uint8_t* cand = cur - offset;
    const uint64_t diff = Load64(cand + 6) ^ Load64(cur + 6);
    size_t length;
    if (diff != 0) [[likely]] {
      length = 6 + FirstDifference(diff);
    } else {
      length = MatchLength(cand, cur, 14, limit);
      if (length == limit) {  // nothing later can be longer
        if (length > best.length) best = {length, offset};
        break;
      }
    }
    const bool longer = length > best.length;
    best.length = longer ? length : best.length;
    best.offset = longer ? offset : best.offset;
  }
  if (best.length > 2) return best;

  // Otherwise the longest is the nearest candidate of the longest agreeing prefix
  // that lies inside the window.
  const uint64_t shorter[3] = {same3, same2, same1};
  for (int k = 0; k < 3; ++k) {
    if (shorter[k] == 0) continue;
    const size_t offset = offset_of_first(std::rotr(shorter[k], top));
    if (offset < kLongMaxDistance) return {static_cast<size_t>(5 - k), offset};
  }
  return best;
}

// Search of a cold pair by its chain, from the candidate `offset` bytes back.
// Sets `walked` to the number of candidates tried, for the choice of hot pairs.
//
// Every candidate on the chain shares the pair, so until one matches three
// bytes only its third byte needs a look. On data without repeats (random or
// packed bytes) a search ends there after one or two candidates; the loop that
// follows is the walk for a best match already found.
inline Match SearchChain(const MatchTables& t, const uint8_t* data, size_t i, size_t limit,
                         size_t offset, int& walked) {
  Match best;
  const uint8_t* cur = data + i;
  // Walked by position; unsigned arithmetic keeps i - p equal to the offset even
  // where a link leads before the start.
  size_t p = i - offset;
  int tried = 0;
  const uint8_t third = cur[2];
  for (;; p -= LinkAt(t, p & kChainMask)) {
    if (i - p >= kLongMaxDistance || tried == kMaxCandidates) {
      walked = tried;
      return best;
    }
    if (data[p + 2] == third) break;
    ++tried;
  }
  best = {MatchLength(data + p, cur, 3, limit), i - p};
  if (best.length == limit) {  // nothing later can be longer
    walked = tried;
    return best;
  }
  // A candidate can only beat the best if it matches up to index best, so one
  // 32-bit compare of the bytes best-3..best rejects most candidates.
  size_t probe_at = best.length - 3;
  uint32_t probe = Load32(cur + probe_at);
  for (++tried, p -= LinkAt(t, p & kChainMask); i - p < kLongMaxDistance && tried < kMaxCandidates;
       ++tried, p -= LinkAt(t, p & kChainMask)) {
    const uint8_t* cand = data + p;
    if (Load32(cand + probe_at) != probe) continue;
    const size_t length = MatchLength(cand, cur, 2, limit);
    if (length <= best.length) continue;
    best = {length, i - p};
    if (length == limit) break;
    probe_at = length - 3;
    probe = Load32(cur + probe_at);
  }
  walked = tried;
  return best;
}

// Search within the last kSearchRoom bytes: one byte at a time.
inline Match SearchTail(const MatchTables& t, const uint8_t* data, size_t i, size_t limit,
                        uint32_t head) {
  Match best;
  const uint8_t* cur = data + i;
  auto measure = [&](size_t offset) {
    const uint8_t* cand = cur - offset;
    if (cand[best.length] != cur[best.length]) return false;
    const size_t length = MatchLength(cand, cur, 2, limit);
    if (length <= best.length) return false;
    best = {length, offset};
    return length == limit;
  };
  if ((head & kHot) != 0) {
    const uint32_t* positions = t.ring_pos + ((head & ~kHot) & ~kRingMask);
    for (int rank = 0; rank < kMaxCandidates; ++rank) {
      const size_t offset = i - positions[(head + static_cast<uint32_t>(rank)) & kRingMask];
      if (offset >= kLongMaxDistance || measure(offset)) break;
    }
  } else {
    size_t offset = head != kNoPosition ? i - head : kLongMaxDistance;
    for (int tried = 0; offset < kLongMaxDistance && tried < kMaxCandidates; ++tried) {
      if (measure(offset)) break;
      offset += LinkAt(t, (i - offset) & kChainMask);
    }
  }
  return best;
}

// Indexes the positions from..to-1 inside a copy, which are not searched.
// kNearEnd: the tags of some of them run past the end of the input.
template <bool kNearEnd>
inline void IndexCopyPositions(const MatchTables& tables, const uint8_t* data, size_t size,
                               size_t from, size_t to) {
  // A copy of its own: the tables' byte stores below could otherwise alias the
  // caller's copy, which the compiler would then reload after every store.
  const MatchTables t = tables;
  size_t last_pair = ~size_t{0};
  uint32_t last_head = 0;
  size_t run_known_to = 0;
  for (size_t k = from; k < to; ++k) {
    const size_t pair = PairAt(data, k);
    uint32_t head;
    if (pair != last_pair) [[likely]] {
      head = t.head[pair];
    } else {
      // A run of one byte value: every position has the same pair, and a search
      // sees at most the 50 nearest of a pair, so all but the last kRingSlots
      // positions of the run inside the copy can never be candidates. The head
      // slot just stored stays in a register.
      if (k > run_known_to) {
        size_t run_last = k;
        while (run_last + 1 < to && data[run_last + 2] == data[k]) ++run_last;
        run_known_to = run_last;
        if (run_last - k >= kRingSlots) k = run_last + 1 - kRingSlots;
      }
      head = last_head;
    }
    if ((head & kHot) != 0) {
      head = RingPut(t, head, k, kNearEnd ? TagAt(data, size, k) : Load32(data + k + 2));
    } else {
      LinkNew(t, k, head);
      head = static_cast<uint32_t>(k);
    }
    t.head[pair] = head;
    last_head = head;
    last_pair = pair;
  }
}

inline void IndexCopy(const MatchTables& t, const uint8_t* data, size_t size, size_t from,
                      size_t to) {
  if (to + 2 + kTagBytes <= size) {
    IndexCopyPositions<false>(t, data, size, from, to);
  } else {
    IndexCopyPositions<true>(t, data, size, from, to);
  }
}

void CheckCompressible(size_t size) {
  if (size > kMaxRefPackInput) {
    throw Error("cannot compress " + std::to_string(size) +
                " bytes: compressed data holds at most 16777215 bytes");
  }
}

}  // namespace

size_t RefPackCompressBound(size_t size) { return MaxCompressedSize(size) + kWriteSlack; }

std::vector<uint8_t> RefPackCompress(const uint8_t* data, size_t size) {
  CheckCompressible(size);
  const auto buffer = LeaseOutputBuffer();
  const size_t packed =
      RefPackCompressInto(data, size, buffer->Reserve(RefPackCompressBound(size)));
  return std::vector<uint8_t>(buffer->data(), buffer->data() + packed);
}

size_t RefPackCompressInto(const uint8_t* data, size_t size, uint8_t* out) {
  CheckCompressible(size);
  uint8_t* op = WriteHeader(out, size);

  // Tables leased for this input and reused by the next: a fresh block's pages
  // would be faulted in again for every input.
  static ScratchPool<MatchTableStorage> tables;
  const auto storage = tables.Acquire();
  const MatchTables t = storage->Reset();
  RingClock clock;

  size_t emitted = 0;  // first input byte not yet in the output
  // The last position starts no pair, so only 0 .. size-2 are indexed or searched.
  for (size_t i = 0; i + 1 < size; ++i) {
    constexpr size_t kPrefetchAhead = 4;
    if (i + kPrefetchAhead + 1 < size)
      __builtin_prefetch(t.head + PairAt(data, i + kPrefetchAhead));
    const size_t pair = PairAt(data, i);
    const uint32_t head = t.head[pair];
    const bool hot = (head & kHot) != 0;
    if (!hot) {
      t.head[pair] = static_cast<uint32_t>(i);
      LinkNew(t, i, head);
    }
    const size_t limit = std::min(kLongMaxLength, size - i);
    Match best;
    if (limit < 3) {
      // A match of 2 bytes or less is never taken.
    } else if (size - i < kSearchRoom) {
      best = SearchTail(t, data, i, limit, head);
    } else if (hot) {
      best = SearchRing(t, data, i, limit, head);
    } else {
      int walked = 0;
      best =
          SearchChain(t, data, i, limit, head != kNoPosition ? i - head : kLongMaxDistance, walked);
      if (walked >= kHotAfter && (walked >= kHotAfterCrowded || !clock.Crowded(i))) {
        MakeHot(t, data, size, clock, pair, i);
      }
    }
    if (hot) t.head[pair] = RingPut(t, head, i, TagAt(data, size, i));

    if (!TakesMatch(best.length, best.offset)) continue;
    op = WriteMatch(op, data, size, emitted, i, best.length, best.offset);
    emitted = i + best.length;

    IndexCopy(t, data, size, i + 1, std::min(emitted, size - 1));
    i = emitted - 1;
  }

  op = WriteEnd(op, data + emitted, size - emitted);
  return static_cast<size_t>(op - out);
}

}  // namespace vestrak
