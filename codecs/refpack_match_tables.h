// The compressor's index of earlier positions by their first two bytes.
//
// Every position is indexed; a search at i looks at the 50 nearest earlier
// positions of the same pair less than 131,072 bytes back. Two structures hold
// them, and together they give exactly that candidate list:
//
//  - the chain: for a "cold" pair, the head slot holds its latest position and
//    each position's link (indexed by position mod 131,072) the distance back to
//    the previous one of its pair. Walking it costs one dependent load per
//    candidate, which is fine while chains are short.
//  - rings: a pair whose search walked kHotAfter candidates (more while rings
//    are scarce) turns "hot" and gets a ring of 64 slots for its newest
//    positions (to begin with, i and up to 50 candidates before it), plus,
//    for each, the four bytes after the pair in byte planes. A search then
//    compares all candidates' bytes 2..5 at once (refpack_byte_lanes.h) and
//    measures only those that match all four. Positions of a hot pair are not
//    linked; when its ring is taken for another pair, the ring's positions
//    inside the window are linked again, newest first, the oldest with no link.
//    That loses nothing: a search never reaches further than 50 positions.
//
// All of it fits in the memory of the two 32-bit tables of the plain algorithm
// (65,536 + 131,072 slots): links are 17 bits (16 in one array, the 17th in a
// bit array) and the rings use what that saves.
#ifndef VESTRAK_CODECS_REFPACK_MATCH_TABLES_H_
#define VESTRAK_CODECS_REFPACK_MATCH_TABLES_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/refpack_format.h"

namespace vestrak::refpack {

constexpr size_t kChainMask = kChainSlots - 1;
static_assert((kChainSlots & kChainMask) == 0, "links are indexed by a mask");

// A head slot: the latest position of a cold pair (kNoPosition: none), or for a
// hot pair kHot | ring << 6 | the ring slot of its newest position.
constexpr uint32_t kHot = 0x80000000u;
constexpr uint32_t kNoPosition = 0x7FFFFFFFu;
static_assert(kNoPosition > (1u << 24), "positions (below 16 MiB) stay below the marks");

// A link of 131,071 also stands for "none": from any candidate it leads out of
// the window, exactly like a real link of that length.
constexpr uint32_t kNoLink = kLongMaxDistance - 1;

constexpr uint32_t kRingSlots = 64;  // a power of two above kMaxCandidates
constexpr uint32_t kRingMask = kRingSlots - 1;
constexpr int kTagBytes = 4;  // bytes 2..5 of a position
// As many rings as the memory of the plain algorithm's two tables leaves beside
// the head slots, the links and 64 bytes of alignment: a ring costs its
// positions, tags, pair and used mark.
constexpr size_t kPlainTableBytes = (kHeadSlots + kChainSlots) * 4;
constexpr size_t kAlignmentBytes = 64;
constexpr size_t kBytesBesideRings = kHeadSlots * 4 + kChainSlots * 2 + kChainSlots / 8;
constexpr size_t kBytesPerRing = kRingSlots * (4 + kTagBytes) + 2 + 1;
constexpr uint32_t kRings =
    static_cast<uint32_t>((kPlainTableBytes - kAlignmentBytes - kBytesBesideRings) / kBytesPerRing);
constexpr size_t kTagPlane = size_t{kRings} * kRingSlots;  // bytes per plane
constexpr int kHotAfter = 24;
// While rings change hands often (more than kCrowdedEvictions in kCrowdSpan
// input bytes), more pairs want rings than there are: a pair then turns hot only
// after kHotAfterCrowded candidates, so that rings go to the pairs that gain most
// instead of being handed back and forth. Which pairs are hot never changes the
// output.
constexpr int kHotAfterCrowded = 40;
constexpr size_t kCrowdSpan = 65536;
constexpr size_t kCrowdedEvictions = 16;
// An empty ring slot: a position that is out of the window from anywhere.
constexpr uint32_t kEmptySlot = 0x80000000u;
static_assert(kMaxCandidates < static_cast<int>(kRingSlots), "a ring holds every candidate");

struct MatchTables {
  uint8_t* ring_tags;   // kTagBytes planes of kTagPlane bytes, 64-byte aligned
  uint32_t* ring_pos;   // kRings * kRingSlots positions
  uint32_t* head;       // kHeadSlots
  uint16_t* link_low;   // kChainSlots: bits 0-15 of each link
  uint64_t* link_high;  // kChainSlots bits: bit 16 of each link
  uint16_t* ring_pair;  // kRings: the pair a ring belongs to
  uint8_t* ring_used;   // kRings: searched since the clock hand last passed
};

constexpr size_t kMatchTableBytes = kBytesBesideRings + kRings * kBytesPerRing;
static_assert(kMatchTableBytes + kAlignmentBytes <= kPlainTableBytes,
              "the index stays within the two tables of the plain algorithm");

// Owns the memory of the tables, in one block.
class MatchTableStorage {
 public:
  MatchTableStorage() : block_(new uint64_t[(kMatchTableBytes + kAlignmentBytes) / 8 + 1]) {
    uint8_t* p = reinterpret_cast<uint8_t*>(block_.get());
    p += (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64;
    auto take = [&p](size_t bytes) {
      uint8_t* start = p;
      p += bytes;
      return start;
    };
    tables_.ring_tags = take(kTagBytes * kTagPlane);
    tables_.ring_pos = reinterpret_cast<uint32_t*>(take(kTagPlane * 4));
    tables_.head = reinterpret_cast<uint32_t*>(take(kHeadSlots * 4));
    tables_.link_low = reinterpret_cast<uint16_t*>(take(kChainSlots * 2));
    tables_.link_high = reinterpret_cast<uint64_t*>(take(kChainSlots / 8));
    tables_.ring_pair = reinterpret_cast<uint16_t*>(take(kRings * 2));
    tables_.ring_used = take(kRings);
  }
  // The tables, emptied for a new input: no pair has a position, so no link or
  // ring slot is read before it is written again, and every ring is free
  // (RingClock starts with none used).
  const MatchTables& Reset() {
    std::fill_n(tables_.head, kHeadSlots, kNoPosition);
    std::fill_n(tables_.link_high, kChainSlots / 64, uint64_t{0});
    return tables_;
  }

 private:
  std::unique_ptr<uint64_t[]> block_;
  MatchTables tables_;
};

// The head slot of the pair at i: its two bytes as one 16-bit load, in whatever
// order the machine reads them (any one-to-one map of pairs to slots will do).
inline size_t PairAt(const uint8_t* data, size_t i) {
  uint16_t pair;
  std::memcpy(&pair, data + i, 2);
  return pair;
}

// Bit 16 of the link in `slot`.
inline uint32_t HighLinkBit(const MatchTables& t, size_t slot) {
  return static_cast<uint32_t>((t.link_high[slot >> 6] >> (slot & 63)) & 1);
}

inline uint32_t LinkAt(const MatchTables& t, size_t slot) {
  return t.link_low[slot] | HighLinkBit(t, slot) << 16;
}

// A word of 17th link bits with the bit of `slot` set to that of `link`.
inline uint64_t WithHighLinkBit(uint64_t word, size_t slot, uint32_t link) {
  return (word & ~(uint64_t{1} << (slot & 63))) | (uint64_t{link >> 16} << (slot & 63));
}

inline void SetLinkAt(const MatchTables& t, size_t slot, uint32_t link) {
  t.link_low[slot] = static_cast<uint16_t>(link);
  t.link_high[slot >> 6] = WithHighLinkBit(t.link_high[slot >> 6], slot, link);
}

// Links position i of a cold pair whose previous position was `previous`
// (kNoPosition: none; unsigned arithmetic takes it, like any position out of
// the window, to kNoLink).
inline void LinkNew(const MatchTables& t, size_t i, uint32_t previous) {
  const size_t distance = i - previous;
  SetLinkAt(t, i & kChainMask,
            distance < kLongMaxDistance ? static_cast<uint32_t>(distance) : kNoLink);
}

// The tag a ring keeps for position p: bytes p+2..p+5 in memory order, or 0 where
// they would run past the end of the input (no ring search reaches such
// positions: the last bytes are searched without the rings).
inline uint32_t TagAt(const uint8_t* data, size_t size, size_t p) {
  uint32_t tag = 0;
  if (p + 2 + kTagBytes <= size) std::memcpy(&tag, data + p + 2, kTagBytes);
  return tag;
}

// Adds position p with its tag to the ring of its hot pair; returns the new head slot.
inline uint32_t RingPut(const MatchTables& t, uint32_t head, size_t p, uint32_t tag) {
  const uint32_t next = (head & ~kRingMask) | ((head - 1) & kRingMask);
  const size_t slot = next & ~kHot;
  t.ring_pos[slot] = static_cast<uint32_t>(p);
  for (int k = 0; k < kTagBytes; ++k) {
    const int shift = std::endian::native == std::endian::little ? 8 * k : 24 - 8 * k;
    t.ring_tags[k * kTagPlane + slot] = static_cast<uint8_t>(tag >> shift);
  }
  return next;
}

// Chooses rings to give to pairs that turn hot: free ones first, then by a clock
// that passes over rings searched since its last turn.
struct RingClock {
  uint32_t rings_used = 0;
  uint32_t hand = 0;
  // Rings taken from another pair since span_start, and whether they came
  // faster than kCrowdedEvictions per kCrowdSpan bytes in the span before.
  size_t evictions = 0;
  size_t span_start = 0;
  bool crowded = false;

  // Whether rings are scarce at position i (the verdict of the last full span).
  bool Crowded(size_t i) {
    if (i - span_start >= kCrowdSpan) {
      crowded = evictions * kCrowdSpan > (i - span_start) * kCrowdedEvictions;
      evictions = 0;
      span_start = i;
    }
    return crowded;
  }
};

// Turns the cold pair of position i (already linked) hot: takes a ring and fills
// it with i and the candidates on its chain, nearest first. Rare, so kept out of
// line.
[[gnu::noinline]] inline void MakeHot(const MatchTables t, const uint8_t* data, size_t size,
                                      RingClock& clock, size_t pair, size_t i) {
  uint32_t ring;
  if (clock.rings_used < kRings) {
    ring = clock.rings_used++;
  } else {
    while (t.ring_used[clock.hand] != 0) {
      t.ring_used[clock.hand] = 0;
      clock.hand = clock.hand + 1 == kRings ? 0 : clock.hand + 1;
    }
    ring = clock.hand;
    clock.hand = clock.hand + 1 == kRings ? 0 : clock.hand + 1;
    ++clock.evictions;
    // The ring's pair turns cold again: its newest position becomes its head and
    // the ring's positions inside the window are linked, newest first.
    const uint32_t* positions = t.ring_pos + size_t{ring} * kRingSlots;
    const uint32_t top = t.head[t.ring_pair[ring]] & kRingMask;
    t.head[t.ring_pair[ring]] = positions[top];
    for (uint32_t k = 0; k < kRingSlots; ++k) {
      const uint32_t p = positions[(top + k) & kRingMask];
      if (i - p >= kLongMaxDistance) break;
      const uint32_t q = positions[(top + k + 1) & kRingMask];
      SetLinkAt(t, p & kChainMask, q < p && p - q < kLongMaxDistance ? p - q : kNoLink);
    }
  }
  // The ring gets i and the candidates on its chain (the links of another pair
  // changed above are of other positions). More than i and the 50 nearest are
  // never needed: searches look at 50 candidates, newer positions first.
  uint32_t newest_first[kMaxCandidates + 1];
  uint32_t count = 0;
  newest_first[count++] = static_cast<uint32_t>(i);
  for (size_t p = i; count < kMaxCandidates + 1;) {
    const size_t link = LinkAt(t, p & kChainMask);
    if (i - p + link >= kLongMaxDistance) break;
    p -= link;
    newest_first[count++] = static_cast<uint32_t>(p);
  }
  std::fill_n(t.ring_pos + size_t{ring} * kRingSlots, kRingSlots, kEmptySlot);
  t.ring_pair[ring] = static_cast<uint16_t>(pair);
  t.ring_used[ring] = 1;
  uint32_t head = kHot | (ring << 6);
  while (count > 0) {
    const size_t p = newest_first[--count];
    head = RingPut(t, head, p, TagAt(data, size, p));
  }
  t.head[pair] = head;
}

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_MATCH_TABLES_H_
