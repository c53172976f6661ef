#include "codecs/refpack_measure.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_order.h"
#include "codecs/refpack_command_steps.h"
#include "codecs/refpack_copy_codes.h"
#include "codecs/refpack_format.h"

namespace vestrak {

using namespace refpack;

namespace {

// Positions whose tables are worked out at a time.
constexpr size_t kCheckBlock = 256;
// Where a command that ends the fast walk sends it: at or past this, beyond any
// real next position (255 + 113 at most).
constexpr size_t kStopWalk = 0x8000;
// Input kept behind the fast walk's commands: the longest command with its
// literals, and the table reads past a block (a group and three bytes ahead).
constexpr size_t kCheckInputRoom = 1 + kMaxLiteralRun + kStepGroup + 3;
// Copy distances are kept in 16 bits; a copy that may reach this far or further
// is marked with the largest value, so that the walk looks at it exactly.
constexpr uint16_t kFarCopy = 0xFFFF;

// For every position of a block, what a command starting there does, so that the
// walk from command to command is a few loads and adds:
//   next  where the following command starts (kStopWalk or more for the end
//         command)
//   out   the bytes it produces, literals and copy together
//   dist  how far back its copy reaches (0 for literal runs, kFarCopy when it
//         may reach 65,281 bytes or further); a copy can only fail when this
//         exceeds the output so far
// Values at positions that start no command mean nothing and are never read.
struct CommandTables {
  alignas(16) uint16_t next[kCheckBlock];
  alignas(16) uint16_t out[kCheckBlock];
  alignas(16) uint16_t dist[kCheckBlock];
};

// Which of the tables a walk needs.
enum class TableSet { kNext, kNextAndOut, kAll };

// One position's entries, the definition the vector form below must match.
[[maybe_unused]] void FillTablesAt(const uint8_t* p, size_t k, CommandTables& t) {
  const uint8_t b0 = p[k], b1 = p[k + 1], b2 = p[k + 2], b3 = p[k + 3];
  const size_t step = CommandStep(b0, b1);
  size_t out, dist;
  if (b0 < kMediumCopy) {
    out = (b0 & 3) + ((b0 >> 2) & 7) + kShortMinLength;
    dist = ((b0 & 0x60) << 3) + b1 + 1;
  } else if (b0 < kLongCopy) {
    out = (b1 >> 6) + (b0 & 0x3F) + kMediumMinLength;
    dist = ((b1 & 0x3F) << 8) + b2 + 1;
  } else if (b0 < kLiteralRun) {
    out = (b0 & 3) + ((b0 & 0x0C) << 6) + b3 + kLongMinLength;
    const bool far = (b0 & 0x10) != 0 || b1 == 0xFF;
    dist = far ? kFarCopy : (size_t{b1} << 8) + b2 + 1;
  } else {
    out = step - 1;
    dist = 0;
  }
  t.next[k] = static_cast<uint16_t>(k + step + (b0 >= kEnd ? kStopWalk : 0));
  t.out[k] = static_cast<uint16_t>(out);
  t.dist[k] = static_cast<uint16_t>(dist);
}

#if defined(__SSE2__)
// The same entries sixteen positions at a time, from the first four bytes of a
// command there. Forms by signed byte value as in refpack_command_steps.h: short
// 0..127, medium -128..-65, long -64..-33, literal run -32..-5, end -4..-1.
template <TableSet kSet>
void FillTables(const uint8_t* p, size_t n, CommandTables& t) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i three = _mm_set1_epi8(3);
  __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  auto select = [](__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  for (size_t k = 0; k < n; k += kStepGroup) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 3));
    const __m128i is_short = _mm_cmpgt_epi8(b0, ones);
    const __m128i is_medium = _mm_cmpgt_epi8(_mm_set1_epi8(-64), b0);
    const __m128i is_long = _mm_andnot_si128(is_medium, _mm_cmpgt_epi8(_mm_set1_epi8(-32), b0));
    const __m128i is_run = _mm_andnot_si128(is_short, _mm_cmpgt_epi8(b0, _mm_set1_epi8(-33)));
    const __m128i is_end = _mm_andnot_si128(is_short, _mm_cmpgt_epi8(b0, _mm_set1_epi8(-5)));

    // The step, literals and command bytes: short 2 + (b0 & 3), long 4 + (b0 & 3),
    // medium 3 + (b1 >> 6), literal run 1 + ((b0 & 0x1F) + 1) * 4.
    const __m128i short_or_long =
        _mm_add_epi8(_mm_add_epi8(_mm_and_si128(b0, three), _mm_set1_epi8(2)),
                     _mm_and_si128(is_long, _mm_set1_epi8(2)));
    const __m128i medium = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(b1, 6), three), three);
    const __m128i run =
        _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(b0, 2), _mm_set1_epi8(0x7C)), _mm_set1_epi8(5));
    const __m128i step = select(is_run, run, select(is_medium, medium, short_or_long));

    // The end command's step gets a high byte, so that its next position lies
    // past every block and tells the walk where it stopped.
    const __m128i end_mark = _mm_and_si128(is_end, _mm_set1_epi8(kStopWalk >> 8));
    const __m128i step_low = _mm_unpacklo_epi8(step, end_mark);
    const __m128i step_high = _mm_unpackhi_epi8(step, end_mark);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.next + k), _mm_add_epi16(step_low, index));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.next + k + 8),
                    _mm_add_epi16(step_high, _mm_add_epi16(index, _mm_set1_epi16(8))));
    index = _mm_add_epi16(index, _mm_set1_epi16(kStepGroup));
    if (kSet == TableSet::kNext) continue;

    // out - step - 1, that is len - command size - 1: short (b0 >> 2) & 7, medium
    // b0 & 0x3F, long b3 + 256 * ((b0 >> 2) & 3), literal run -2. Bytes low and
    // high, joined to 16 bits.
    const __m128i b0_by_4 = _mm_srli_epi16(b0, 2);
    __m128i low = select(is_short, _mm_and_si128(b0_by_4, _mm_set1_epi8(7)),
                         _mm_and_si128(b0, _mm_set1_epi8(0x3F)));
    low = select(is_run, _mm_set1_epi8(-2), select(is_long, b3, low));
    const __m128i high =
        _mm_or_si128(_mm_and_si128(is_long, _mm_and_si128(b0_by_4, three)), is_run);
    const __m128i one16 = _mm_set1_epi16(1);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.out + k),
                    _mm_add_epi16(_mm_add_epi16(step_low, one16), _mm_unpacklo_epi8(low, high)));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.out + k + 8),
                    _mm_add_epi16(_mm_add_epi16(step_high, one16), _mm_unpackhi_epi8(low, high)));
    if (kSet == TableSet::kNextAndOut) continue;

    // dist - 1 by bytes: short (b0 & 0x60) >> 5 and b1, medium b1 & 0x3F and b2,
    // long b1 and b2. Literal runs get 0xFFFF and far copies 0xFFFE, so that the
    // 16-bit + 1 below turns them into 0 and kFarCopy.
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 2));
    const __m128i medium_mask =
        _mm_andnot_si128(_mm_and_si128(is_medium, _mm_set1_epi8(-64)), ones);
    __m128i dist_high = select(is_short, _mm_and_si128(_mm_srli_epi16(b0, 5), three),
                               _mm_and_si128(b1, medium_mask));
    __m128i dist_low = select(is_short, b1, b2);
    const __m128i bit16 =
        _mm_cmpeq_epi8(_mm_and_si128(b0, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x10));
    const __m128i far = _mm_and_si128(is_long, _mm_or_si128(bit16, _mm_cmpeq_epi8(b1, ones)));
    const __m128i all_set = _mm_or_si128(far, is_run);
    dist_high = _mm_or_si128(dist_high, all_set);
    dist_low =
        _mm_andnot_si128(_mm_and_si128(far, _mm_set1_epi8(1)), _mm_or_si128(dist_low, all_set));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dist + k),
                    _mm_add_epi16(_mm_unpacklo_epi8(dist_low, dist_high), one16));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.dist + k + 8),
                    _mm_add_epi16(_mm_unpackhi_epi8(dist_low, dist_high), one16));
  }
}
#else
template <TableSet kSet>
void FillTables(const uint8_t* p, size_t n, CommandTables& t) {
  for (size_t k = 0; k < n; ++k) FillTablesAt(p, k, t);
}
#endif

// How the walk over a block looks at copy distances: against the output so far
// while it is below kFarCopy; then only far copies can fail, and past the longest
// distance none can.
enum class DistanceCheck { kAgainstOutput, kFarOnly, kNone };

// Walks the commands of a block from its first position, adding up their output
// into produced; returns where the walk ended (at or past block, kStopWalk or more at
// the end command) and counts into flagged the copies that may reach too far.
template <DistanceCheck kCheck>
size_t WalkBlock(const CommandTables& t, size_t block, size_t& produced, size_t& flagged) {
  size_t k = 0, p = produced, bad = 0;
  do {
    if constexpr (kCheck == DistanceCheck::kAgainstOutput) bad += t.dist[k] > p;
    if constexpr (kCheck == DistanceCheck::kFarOnly) bad += t.dist[k] == kFarCopy;
    p += t.out[k];
    k = t.next[k];
  } while (k < block);
  produced = p;
  flagged = bad;
  return k;
}

// What a command adds to the output beyond its step (literals and command bytes),
// len - command size: base[b0] + (b3 & b3_mask[b0]). A literal run adds -1; the
// end command, whose block is walked again, anything.
struct OutputBeyondStep {
  int32_t base[256];
  uint8_t b3_mask[256];
};

constexpr OutputBeyondStep MakeOutputBeyondStep() {
  OutputBeyondStep t{};
  for (uint32_t b0 = 0; b0 < 256; ++b0) {
    if (b0 < kMediumCopy) {
      t.base[b0] = static_cast<int32_t>(((b0 >> 2) & 7) + kShortMinLength - 2);
    } else if (b0 < kLongCopy) {
      t.base[b0] = static_cast<int32_t>((b0 & 0x3F) + kMediumMinLength - 3);
    } else if (b0 < kLiteralRun) {
      t.base[b0] = static_cast<int32_t>(((b0 & 0x0C) << 6) + kLongMinLength - 4);
      t.b3_mask[b0] = 0xFF;
    } else {
      t.base[b0] = -1;
    }
  }
  return t;
}

inline constexpr OutputBeyondStep kOutputBeyondStep = MakeOutputBeyondStep();

// The walk over a block without distance checks, as two walks at once: one from
// the block's first position, one from its middle, where no command need start.
// Commands can be parsed from any byte, and a parse that starts in the wrong
// place soon falls in with the true one; once the first walk reaches a position
// the second one passed, the rest of the block is the second walk's. Both wait on
// a load per command, so two of them take not much longer than one. Only next is
// read from the tables: the output is the distance walked plus what each command
// adds beyond its step, from its bytes. Returns as WalkBlock does.
size_t WalkBlockInTwo(const uint8_t* p, const CommandTables& t, size_t block, size_t& produced) {
  auto beyond_step = [p](size_t k) {
    const uint32_t w = LoadLittleEndian32(p + k);
    const uint32_t b0 = w & 0xFF;
    return static_cast<uint32_t>(kOutputBeyondStep.base[b0]) +
           ((w >> 24) & kOutputBeyondStep.b3_mask[b0]);
  };
  // Sums wrap around; a sum that happens to equal kUnvisited only costs a meeting.
  constexpr uint32_t kUnvisited = 0xFFFFFFFF;
  const size_t middle = block / 2;
  // The second walk's sum before each position it passed, from the middle on.
  alignas(16) uint32_t passed[kCheckBlock];
  std::fill(passed + middle, passed + block, kUnvisited);
  size_t first = 0, second = middle;
  uint32_t first_sum = 0, second_sum = 0;
  while (first < middle && second < block) {
    passed[second] = second_sum;
    second_sum += beyond_step(second);
    second = t.next[second];
    first_sum += beyond_step(first);
    first = t.next[first];
  }
  while (second < block) {
    passed[second] = second_sum;
    second_sum += beyond_step(second);
    second = t.next[second];
  }
  while (first < block && (first < middle || passed[first] == kUnvisited)) {
    first_sum += beyond_step(first);
    first = t.next[first];
  }
  if (first < block) {
    first_sum += second_sum - passed[first];
    first = second;
  }
  produced += first + static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(first_sum)));
  return first;
}

// The stream from at, command by command with every check in place, until a
// command starts at or after stop: nothing then, with at and produced moved on;
// else whether the stream decodes.
std::optional<bool> WalkExactly(const uint8_t* data, size_t size, size_t declared, size_t stop,
                                size_t& at, size_t& produced) {
  while (at < size) {
    if (at >= stop) return std::nullopt;
    const uint8_t* ip = data + at;
    const size_t available = size - at;
    const size_t b0 = ip[0];
    size_t command, lit, len, dist;
    if (b0 < kMediumCopy) {
      command = 2;
      if (available < command) return false;
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
    } else if (b0 < kLongCopy) {
      command = 3;
      if (available < command) return false;
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
    } else if (b0 < kLiteralRun) {
      command = 4;
      if (available < command) return false;
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
    } else if (b0 < kEnd) {
      lit = ((b0 & 0x1F) + 1) * 4;
      if (available - 1 < lit || declared - produced < lit) return false;
      produced += lit;
      at += 1 + lit;
      continue;
    } else {
      // The end command: its literals count only while output is missing, and
      // whatever follows it is not read.
      lit = b0 & 3;
      if (produced < declared && lit > 0) {
        if (available - 1 < lit || declared - produced < lit) return false;
        produced += lit;
      }
      return produced == declared;
    }
    if (available - command < lit || declared - produced < lit + len) return false;
    if (dist > produced + lit) return false;
    produced += lit + len;
    at += command + lit;
  }
  return produced == declared;
}

}  // namespace

std::optional<uint64_t> RefPackProducedSize(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) return std::nullopt;
  uint64_t produced = 0;
  size_t at = kHeaderSize;
  while (at < size) {
    const uint8_t* ip = data + at;
    const size_t available = size - at;
    const size_t b0 = ip[0];
    size_t command, lit, len = 0, dist = 0;
    if (b0 < kMediumCopy) {
      command = 2;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
    } else if (b0 < kLongCopy) {
      command = 3;
      if (available < command) return std::nullopt;
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
    } else if (b0 < kLiteralRun) {
      command = 4;
      if (available < command) return std::nullopt;
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
    } else {
      command = 1;
      lit = b0 < kEnd ? ((b0 & 0x1F) + 1) * 4 : b0 & 3;
    }
    if (available - command < lit) return std::nullopt;
    produced += lit;
    if (dist > produced) return std::nullopt;
    produced += len;
    at += command + lit;
    if (b0 >= kEnd) break;
  }
  return produced;
}

bool RefPackDecodesCleanly(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1) return false;
  const size_t declared = (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
  const size_t fast_end = size >= kHeaderSize + kCheckInputRoom ? size - kCheckInputRoom : 0;
  size_t at = kHeaderSize, produced = 0;
  CommandTables tables;
  // The fast walk takes a block at a time and looks at its checks once the block
  // is walked, which is enough because the output only grows. A block with a
  // copy that may fail, the end command, or too much output is walked again
  // exactly from its start, which decides; the fast walk goes on after it.
  while (at < fast_end) {
    const size_t block_at = at, block_produced = produced;
    // Literal runs need no tables: data that does not compress is a series of them.
    while (at < fast_end && data[at] >= kLiteralRun && data[at] < kEnd) {
      const size_t lit = ((data[at] & 0x1F) + 1) * 4;
      produced += lit;
      at += 1 + lit;
    }
    bool clean = true;
    size_t block_end = at;
    if (at < fast_end) {
      const size_t block = std::min(fast_end - at, kCheckBlock);
      block_end = at + block;
      size_t flagged = 0, k;
      if (produced >= kLongMaxDistance) {
        FillTables<TableSet::kNext>(data + at, block, tables);
        k = WalkBlockInTwo(data + at, tables, block, produced);
      } else if (produced >= kFarCopy) {
        FillTables<TableSet::kAll>(data + at, block, tables);
        k = WalkBlock<DistanceCheck::kFarOnly>(tables, block, produced, flagged);
      } else {
        FillTables<TableSet::kAll>(data + at, block, tables);
        k = WalkBlock<DistanceCheck::kAgainstOutput>(tables, block, produced, flagged);
        // Far copies are told apart only while the output stays below kFarCopy.
        flagged += produced >= kFarCopy;
      }
      clean = flagged == 0 && k < kStopWalk;
      at += k;
    }
    if (clean && produced <= declared) continue;
    at = block_at;
    produced = block_produced;
    const std::optional<bool> result =
        WalkExactly(data, size, declared, std::max(block_end, block_at + 1), at, produced);
    if (result) return *result;
  }
  return *WalkExactly(data, size, declared, SIZE_MAX, at, produced);
}

}  // namespace vestrak
