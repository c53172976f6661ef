// The checked decoder. Every command is validated before it touches memory: its
// bytes and literals lie inside the input, its copy starts at or after the first
// output byte, and its literals and copy fit into the declared size. Commands that
// are far from both buffer ends take a fast path that copies in whole words and may
// write up to kSlack bytes past the command's end (still inside the output); the
// others take an exact byte path.
#include <cstring>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/refpack_format.h"

namespace vestrak {

namespace {

using namespace refpack;

// The fast path may write this many bytes behind a command's output.
constexpr size_t kSlack = 16;

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint64_t a, b;
  std::memcpy(&a, src, 8);
  std::memcpy(&b, src + 8, 8);
  std::memcpy(dst, &a, 8);
  std::memcpy(dst + 8, &b, 8);
}

// Copies len bytes from dist back; requires kSlack writable bytes behind op + len.
inline void FastMatchCopy(uint8_t* op, size_t dist, size_t len) {
  const uint8_t* src = op - dist;
  uint8_t* const end = op + len;
  if (dist >= 16) {
    // Each 16-byte load reads only bytes written before it, so overlap is harmless.
    do {
      Copy16(op, src);
      op += 16;
      src += 16;
    } while (op < end);
    return;
  }
  if (dist == 1) {
    std::memset(op, *src, len);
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

[[noreturn]] void Damaged(const std::string& what, const char* reason) {
  throw Error(what + ": compressed data is damaged: " + reason);
}

}  // namespace

std::vector<uint8_t> RefPackDecompress(const uint8_t* data, size_t size,
                                       const std::string& what) {
  if (size < 2 || data[0] != kMagic0 || data[1] != kMagic1) {
    throw Error(what + ": not compressed data");
  }
  if (size < kHeaderSize) Damaged(what, "the header is cut short");
  const size_t declared = (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
  std::vector<uint8_t> output(declared);

  uint8_t* const obegin = output.data();
  uint8_t* const oend = obegin + declared;
  uint8_t* op = obegin;
  const uint8_t* ip = data + kHeaderSize;
  const uint8_t* const iend = data + size;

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
      return output;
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
  return output;
}

}  // namespace vestrak
