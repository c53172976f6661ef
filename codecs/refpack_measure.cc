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

// Positions whose tables are worked out at a time: many where two walks share a
// block, half as many while each copy is checked (the block that holds the end
// command is walked again exactly), and few right after literal runs, which are
// likely followed by more, leaving most of a long block's tables unread.
constexpr size_t kCheckBlock = 512;
constexpr size_t kCheckedBlock = 256;
constexpr size_t kBlockAfterRuns = 64;
// Where a command that ends the fast walk sends it: at or past this, beyond any
// real next position (511 + 113 at most).
constexpr size_t kStopWalk = 0x8000;
// Input kept behind the fast walk's commands: the longest command with its
// literals, and the table's reads past a block; the walk reads a command's first
// four bytes.
constexpr size_t kCheckInputRoom = 1 + kMaxLiteralRun + kStepGroup + 1;

// Where each command of a block is followed by the next one: next[k] for a
// command at position k (kStopWalk or more for the end command). Values at
// positions that start no command mean nothing and are never read.
struct CommandTables {
  alignas(16) uint16_t next[kCheckBlock];
};

#if !defined(__SSE2__)
// Fills next for the positions [0, n) of p, in loops simple enough for the
// compiler to turn into vector code of the target.
void FillTables(const uint8_t* p, size_t n, CommandTables& t) {
  alignas(16) uint8_t steps[kCheckBlock];
  CommandStepsPortable(p, n, steps);
  for (size_t k = 0; k < n; ++k) {
    t.next[k] = static_cast<uint16_t>(k + steps[k] + (p[k] >= kEnd ? kStopWalk : 0));
  }
}
#else
// The same sixteen positions at a time. Forms by signed byte value as in
// refpack_command_steps.h: short 0..127, medium -128..-65, long -64..-33, literal
// run -32..-5, end -4..-1.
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
  }
}
#endif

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
// adds beyond its step, from its bytes. Adds the output to produced and returns
// where the walk ended: at or past block, or kStopWalk or more at the end command.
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

// The walk over a block with the decoder's distance check, for the first
// kLongMaxDistance bytes of output: the next position from the table, the rest
// of each command from its first four bytes, without branches, as the decoder
// works them out. Returns as WalkBlockInTwo does and counts into flagged the
// copies that reach before the first output byte.
size_t WalkBlockChecked(const uint8_t* p, const CommandTables& t, size_t block, size_t& produced,
                        size_t& flagged) {
  const CopyCodes& codes = kCopyCodes;
  size_t k = 0, out = produced, bad = 0;
  do {
    const uint32_t w = LoadLittleEndian32(p + k);
    const uint32_t b0 = w & 0xFF;
    const size_t next = t.next[k];
    const size_t step = next - k;
    const size_t far = (ByteSwap32(w) >> 8) & codes.dist_mask[b0];
    const size_t dist = codes.dist[b0] + IfShort(w, (w >> 8) & 0xFF, far);
    // A literal run has distance 0, so only copies can fail here.
    bad += dist > out + step - codes.size[b0];
    out += step + static_cast<size_t>(static_cast<int64_t>(kOutputBeyondStep.base[b0])) +
           ((w >> 24) & kOutputBeyondStep.b3_mask[b0]);
    k = next;
  } while (k < block);
  produced = out;
  flagged = bad;
  return k;
}

// Bytes of a command before its literals, by its first byte.
constexpr size_t CommandSize(size_t b0) {
  return b0 < kMediumCopy ? 2 : b0 < kLongCopy ? 3 : b0 < kLiteralRun ? 4 : 1;
}

// A command's literals, copy length and distance (both 0 for a literal run and
// the end command). Reads CommandSize(ip[0]) bytes: the caller checks they are there.
struct CommandFields {
  size_t lit, len, dist;
};

CommandFields ReadCommand(const uint8_t* ip) {
  const size_t b0 = ip[0];
  if (b0 < kMediumCopy) {
    return {b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + ip[1] + 1};
  }
  if (b0 < kLongCopy) {
    return {size_t{ip[1]} >> 6, (b0 & 0x3F) + 4, ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1};
  }
  if (b0 < kLiteralRun) {
    return {b0 & 3, ((b0 & 0x0C) << 6) + ip[3] + 5,
            ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1};
  }
  return {b0 < kEnd ? ((b0 & 0x1F) + 1) * 4 : b0 & 3, 0, 0};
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
    const size_t command = CommandSize(b0);
    if (available < command) return false;
    const CommandFields c = ReadCommand(ip);
    if (b0 >= kEnd) {
      // The end command: its literals count only while output is missing, and
      // whatever follows it is not read.
      if (produced < declared && c.lit > 0) {
        if (available - 1 < c.lit || declared - produced < c.lit) return false;
        produced += c.lit;
      }
      return produced == declared;
    }
    if (available - command < c.lit || declared - produced < c.lit + c.len) return false;
    // A literal run has distance 0, so only copies can fail here.
    if (c.dist > produced + c.lit) return false;
    produced += c.lit + c.len;
    at += command + c.lit;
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
    const size_t command = CommandSize(ip[0]);
    if (available < command) return std::nullopt;
    const CommandFields c = ReadCommand(ip);
    if (available - command < c.lit) return std::nullopt;
    produced += c.lit;
    if (c.dist > produced) return std::nullopt;
    produced += c.len;
    at += command + c.lit;
    if (ip[0] >= kEnd) break;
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
      const size_t block = std::min(fast_end - at, at > block_at                  ? kBlockAfterRuns
                                                   : produced >= kLongMaxDistance ? kCheckBlock
                                                                                  : kCheckedBlock);
      block_end = at + block;
      size_t flagged = 0, k;
      FillTables(data + at, block, tables);
      if (produced >= kLongMaxDistance) {
        k = WalkBlockInTwo(data + at, tables, block, produced);
      } else {
        k = WalkBlockChecked(data + at, tables, block, produced, flagged);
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
