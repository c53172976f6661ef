// The checked decoder. Every command is validated before it touches memory: its
// bytes and literals lie inside the input, its copy starts at or after the first
// output byte, and its literals and copy fit into the declared size. Commands that
// are far from both buffer ends take a fast path that copies in whole words and may
// write past the command's end (up to kSlack bytes, a literal run up to the longest
// run; always inside the output, and overwritten by the commands that follow); the
// others take an exact byte path.
//
// The fast path walks the stream block by block: a table of command steps for
// the block's positions (refpack_command_steps.h) gives each next command's
// position, so that the walk from command to command, the one thing that cannot
// overlap, is a load and an add; the fields of a command come from tables
// indexed by its first byte and selects, without branches.
#include <algorithm>
#include <cstring>
#include <functional>

#include "base/byte_order.h"
#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/refpack_command_steps.h"
#include "codecs/refpack_copy_codes.h"
#include "codecs/refpack_format.h"

namespace vestrak {

namespace {

using namespace refpack;

// The fast path may write this many bytes behind a command's output.
constexpr size_t kSlack = 32;

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Copies len bytes from dist back; requires kSlack writable bytes behind op + len.
inline void FastMatchCopy(uint8_t* op, size_t dist, size_t len) {
  const uint8_t* src = op - dist;
  uint8_t* const end = op + len;
  if (dist >= 16) {
    // Each 16-byte load reads only bytes written before it, so overlap is harmless.
    // Two moves whatever the length: nearly all copies fit, and a length test
    // between them would be hard to predict.
    Copy16(op, src);
    Copy16(op + 16, src + 16);
    if (len <= 32) return;
    do {
      op += 32;
      src += 32;
      Copy16(op, src);
      Copy16(op + 16, src + 16);
    } while (op + 32 < end);
    return;
  }
  if (dist == 1) {
    // Short runs take four word stores; long ones are left to memset.
    const uint64_t v = uint64_t{*src} * 0x0101010101010101ull;
    for (int k = 0; k < 32; k += 8) std::memcpy(op + k, &v, 8);
    if (len > 32) std::memset(op + 32, *src, len - 32);
    return;
  }
  // Widen the pattern: copying the dist..2*dist-1 bytes written so far keeps the
  // period, so the gap between src and op doubles until whole words can move.
  while (op - src < 8) {
    Copy8(op, src);
    op += op - src;
    if (op >= end) return;
  }
  while (op < end) {
    Copy8(op, src);
    op += 8;
    src += 8;
  }
}

// Room the fast loop keeps at both ends: the longest command input (4 + 3
// literals, or 1 + 112 for a literal run) and output (3 + 1028) plus slack.
constexpr size_t kFastInputRoom = 1 + kMaxLiteralRun + kSlack;
constexpr size_t kFastOutputRoom = 3 + kLongMaxLength + kSlack;

[[noreturn]] void Damaged(const std::string& what, const char* reason) {
  throw Error(what + ": compressed data is damaged: " + reason);
}

// Positions the fast loop keeps to: commands start before ifast and produce
// output only while op is at most ofast, so that neither buffer end is near.
struct FastLimits {
  const uint8_t* ifast;
  uint8_t* ofast;
  uint8_t* obegin;
};

// Positions of command steps worked out at a time. Small blocks keep the reads
// of the step table's input close to the decoding that follows, so that on data
// larger than the caches the two overlap (1024 was 20% slower on 16 MiB of text).
constexpr size_t kStepBlock = 128;
// How far ahead of the output the fast loop prefetches; less than the room it
// keeps, so the address stays inside the output.
constexpr size_t kOutputAhead = 512;
static_assert(kOutputAhead < kFastOutputRoom, "the prefetch address stays inside the output");
static_assert(kStepBlock % kStepGroup == 0, "the step table is filled in whole groups");

// Decodes the commands that start in the block [ip, ip + block), or up to the end
// of the fast region, from the block's steps. Literal runs are followed past the
// block without steps: data that does not compress is a series of them, which
// then needs no step table at all. Returns false at the end command, leaving ip
// on it. kCheckDistance is false once 131,072 bytes are written: no copy reaches
// further back.
template <bool kCheckDistance>
bool DecodeBlock(const uint8_t*& ip, uint8_t*& op_ref, const FastLimits& limits,
                 const uint8_t* steps, size_t block, const std::string& what) {
  const uint8_t* const begin = ip;
  uint8_t* op = op_ref;
  size_t k = 0;
  bool more = true;
  while (k < block) {
    const uint8_t* const cmd = begin + k;
    const uint32_t w = LoadLittleEndian32(cmd);  // b0 in the low byte
    const uint32_t b0 = w & 0xFF;
    const size_t step = steps[k];
    k += step;
    if (b0 >= kLiteralRun) {
      const uint8_t* run = cmd;
      uint32_t r0 = b0;
      do {
        if (r0 >= kEnd) {
          more = false;
          break;
        }
        // Always the longest run: a copy of fixed length needs no branch.
        for (size_t j = 0; j < kMaxLiteralRun; j += 16) Copy16(op + j, run + 1 + j);
        const size_t lit = (r0 - kLiteralRun + 1) * 4;
        op += lit;
        run += 1 + lit;
        r0 = *run;
      } while (r0 >= kLiteralRun && run < limits.ifast && op <= limits.ofast);
      k = static_cast<size_t>(run - begin);
      if (!more || op > limits.ofast) break;
      continue;
    }
    const CopyCodes& c = kCopyCodes;
    const size_t size = c.size[b0];
    const size_t far = (ByteSwap32(w) >> 8) & c.dist_mask[b0];
    const size_t dist = c.dist[b0] + IfShort(w, (w >> 8) & 0xFF, far);
    const size_t len = c.len[b0] + ((w >> 24) & c.len_mask[b0]);
    uint32_t literals;  // 0-3 of them, copied as a word
    std::memcpy(&literals, cmd + size, 4);
    std::memcpy(op, &literals, 4);
    op += step - size;
    if (kCheckDistance && dist > static_cast<size_t>(op - limits.obegin)) {
      Damaged(what, "a copy reaches before the start of the output");
    }
    FastMatchCopy(op, dist, len);
    op += len;
    if (op > limits.ofast) break;
  }
  ip = begin + k;
  op_ref = op;
  return more;
}

}  // namespace

size_t RefPackDeclaredSize(const uint8_t* data, size_t size, const std::string& what) {
  if (size < 2 || data[0] != kMagic0 || data[1] != kMagic1) {
    throw Error(what + ": not compressed data");
  }
  if (size < kHeaderSize) Damaged(what, "the header is cut short");
  return (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
}

std::vector<uint8_t> RefPackDecompress(const uint8_t* data, size_t size, const std::string& what) {
  std::vector<uint8_t> output(RefPackDeclaredSize(data, size, what));
  RefPackDecompressInto(data, size, what, output.data());
  return output;
}

void RefPackDecompressInto(const uint8_t* data, size_t size, const std::string& what,
                           uint8_t* out) {
  RefPackDecompressInto(data, size, what, out, SIZE_MAX, {});
}

void RefPackDecompressInto(const uint8_t* data, size_t size, const std::string& what, uint8_t* out,
                           size_t every, const std::function<void(size_t)>& decoded) {
  const size_t declared = RefPackDeclaredSize(data, size, what);
  uint8_t* const obegin = out;
  uint8_t* const oend = obegin + declared;
  uint8_t* op = obegin;
  const uint8_t* ip = data + kHeaderSize;
  const uint8_t* const iend = data + size;

  // Fast loop: while both buffers have room for the largest command, only the
  // copy distance needs a check; the careful loop below finishes the stream.
  if (iend - ip > static_cast<ptrdiff_t>(kFastInputRoom) && declared >= kFastOutputRoom) {
    const FastLimits limits{iend - kFastInputRoom, oend - kFastOutputRoom, obegin};
    alignas(16) uint8_t steps[kStepBlock];
    size_t next_report = every;
    while (ip < limits.ifast && op <= limits.ofast) {
      // Every command ahead writes at op or after it: what lies before is final.
      if (static_cast<size_t>(op - obegin) >= next_report) {
        decoded(static_cast<size_t>(op - obegin));
        next_report = static_cast<size_t>(op - obegin) + every;
      }
      const size_t block = std::min(static_cast<size_t>(limits.ifast - ip), kStepBlock);
      CommandSteps(ip, block, steps);
      // Output lines are written without being read: asking for them ahead keeps
      // the stores from waiting on memory once the output outgrows the caches.
      __builtin_prefetch(op + kOutputAhead, 1);
      const bool more = static_cast<size_t>(op - obegin) >= kLongMaxDistance
                            ? DecodeBlock<false>(ip, op, limits, steps, block, what)
                            : DecodeBlock<true>(ip, op, limits, steps, block, what);
      if (!more) break;
    }
  }

  while (ip < iend) {
    const size_t b0 = ip[0];
    const size_t available = static_cast<size_t>(iend - ip);
    size_t lit, len, dist;
    if (b0 < kMediumCopy) {
      if (available < 2) Damaged(what, "a command runs past the end of the input");
      lit = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = ((b0 & 0x60) << 3) + ip[1] + 1;
      ip += 2;
    } else if (b0 < kLongCopy) {
      if (available < 3) Damaged(what, "a command runs past the end of the input");
      len = (b0 & 0x3F) + 4;
      lit = ip[1] >> 6;
      dist = ((size_t{ip[1]} & 0x3F) << 8) + ip[2] + 1;
      ip += 3;
    } else if (b0 < kLiteralRun) {
      if (available < 4) Damaged(what, "a command runs past the end of the input");
      lit = b0 & 3;
      dist = ((b0 & 0x10) << 12) + (size_t{ip[1]} << 8) + ip[2] + 1;
      len = ((b0 & 0x0C) << 6) + ip[3] + 5;
      ip += 4;
    } else if (b0 < kEnd) {
      lit = ((b0 & 0x1F) + 1) * 4;
      ++ip;
      if (static_cast<size_t>(iend - ip) < lit) {
        Damaged(what, "literals run past the end of the input");
      }
      if (static_cast<size_t>(oend - op) < lit) {
        Damaged(what, "the output exceeds the declared size");
      }
      if (static_cast<size_t>(iend - ip) >= lit + kSlack &&
          static_cast<size_t>(oend - op) >= lit + kSlack) {
        for (size_t k = 0; k < lit; k += 16) Copy16(op + k, ip + k);
      } else {
        std::memcpy(op, ip, lit);
      }
      ip += lit;
      op += lit;
      continue;
    } else {
      // The end command. Its literals count only while output is missing.
      lit = b0 & 3;
      ++ip;
      if (op < oend && lit > 0) {
        if (static_cast<size_t>(iend - ip) < lit) {
          Damaged(what, "literals run past the end of the input");
        }
        if (static_cast<size_t>(oend - op) < lit) {
          Damaged(what, "the output exceeds the declared size");
        }
        std::memcpy(op, ip, lit);
        op += lit;
      }
      if (op != oend) Damaged(what, "the data ends before the declared size is reached");
      return;
    }

    // A copy command: lit literals (0-3), then len bytes from dist back.
    const size_t in_left = static_cast<size_t>(iend - ip);
    const size_t out_left = static_cast<size_t>(oend - op);
    if (in_left < lit) Damaged(what, "literals run past the end of the input");
    if (out_left < lit + len) Damaged(what, "the output exceeds the declared size");
    if (dist > static_cast<size_t>(op - obegin) + lit) {
      Damaged(what, "a copy reaches before the start of the output");
    }
    if (in_left >= 4 && out_left >= lit + len + kSlack) {
      uint32_t word;
      std::memcpy(&word, ip, 4);
      std::memcpy(op, &word, 4);
      ip += lit;
      op += lit;
      FastMatchCopy(op, dist, len);
      op += len;
    } else {
      for (size_t k = 0; k < lit; ++k) *op++ = *ip++;
      const uint8_t* src = op - dist;
      for (size_t k = 0; k < len; ++k) op[k] = src[k];  // forward, so overlap repeats
      op += len;
    }
  }
  // No end command: accepted only when the output is complete.
  if (op != oend) Damaged(what, "the data ends before the declared size is reached");
}

}  // namespace vestrak
