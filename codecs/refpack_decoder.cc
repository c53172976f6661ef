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
constexpr size_t kSlack = 32;

// Compiles to one load on little-endian machines, and is right on any other.
inline uint32_t Load32Le(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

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

// Returns a for a medium copy command (b0 = 10xxxxxx), else b. The form mix is
// unpredictable, so this must be a conditional move, not a jump that misses half
// the time; the compiler turns it into a jump unless told otherwise.
template <typename T>
inline T IfMedium(uint32_t b0, T a, T b) {
#if defined(__GNUC__) && defined(__x86_64__)
  const uint32_t top = b0 & 0xC0;
  asm("cmpl $0x80, %k[top]\n\tcmove %[a], %[b]" : [b] "+r"(b) : [a] "r"(a), [top] "r"(top) : "cc");
  return b;
#else
  return (b0 & 0xC0) == kMediumCopy ? a : b;
#endif
}

// The position after a copy command at ip whose first bytes are w (b0 in the low
// byte) and whose literal count is lit_b0 for the short and long forms and lit_b1
// for the medium form. Written so that every step is a one-cycle add or a
// conditional move: this is the chain from one command to the next.
inline const uint8_t* NextCopyCommand(const uint8_t* ip, uint32_t w, size_t lit_b0, size_t lit_b1) {
#if defined(__GNUC__) && defined(__x86_64__)
  const uint8_t* next = ip + 2;
  const uint8_t* if_long = ip + 4;
  const uint8_t* if_medium = ip + 3;
  asm("addq %[l0], %[next]\n\t"
      "addq %[l0], %[if_long]\n\t"
      "addq %[l1], %[if_medium]\n\t"
      "cmpb $0xC0, %b[w]\n\t"
      "cmovaeq %[if_long], %[next]\n\t"
      "cmpb $0xBF, %b[w]\n\t"  // signed: at most -65 is 0x80-0xBF, a medium copy
      "cmovleq %[if_medium], %[next]"
      : [next] "+&r"(next), [if_long] "+&r"(if_long), [if_medium] "+&r"(if_medium)
      : [w] "q"(w), [l0] "r"(lit_b0), [l1] "r"(lit_b1)
      : "cc");
  return next;
#else
  return IfMedium(w & 0xFF, ip + 3 + lit_b1,
                  (w & 0xFF) >= kLongCopy ? ip + 4 + lit_b0 : ip + 2 + lit_b0);
#endif
}

// Fields of the three copy forms, indexed by the first command byte b0. With b1
// b2 b3 the bytes after it:
//   len  = len + (b3 & len_mask)
//   dist = dist + (b1 & dist_mask1) + (((b1 << 8) | b2) & dist_mask12)
// so one formula without branches or variable shifts serves all forms.
struct CopyCode {
  uint32_t dist;
  uint16_t dist_mask1, dist_mask12;
  uint16_t len;
  uint8_t len_mask;
  uint8_t pad;
};

struct CopyCodeTable {
  CopyCode code[kLiteralRun];
};

constexpr CopyCodeTable MakeCopyCodes() {
  CopyCodeTable t{};
  for (uint32_t b0 = 0; b0 < kLiteralRun; ++b0) {
    CopyCode& c = t.code[b0];
    if (b0 < kMediumCopy) {
      c.len = static_cast<uint16_t>(((b0 >> 2) & 7) + kShortMinLength);
      c.dist = ((b0 & 0x60) << 3) + 1;
      c.dist_mask1 = 0xFF;
    } else if (b0 < kLongCopy) {
      c.len = static_cast<uint16_t>((b0 & 0x3F) + kMediumMinLength);
      c.dist = 1;
      c.dist_mask12 = 0x3FFF;
    } else {
      c.len = static_cast<uint16_t>(((b0 & 0x0C) << 6) + kLongMinLength);
      c.len_mask = 0xFF;
      c.dist = ((b0 & 0x10) << 12) + 1;
      c.dist_mask12 = 0xFFFF;
    }
  }
  return t;
}

constexpr CopyCodeTable kCopyCodes = MakeCopyCodes();

// Room the fast loop keeps at both ends: the longest command input (4 + 3
// literals, or 1 + 112 for a literal run) and output (3 + 1028) plus slack.
constexpr size_t kFastInputRoom = 1 + kMaxLiteralRun + kSlack;
constexpr size_t kFastOutputRoom = 3 + kLongMaxLength + kSlack;

[[noreturn]] void Damaged(const std::string& what, const char* reason) {
  throw Error(what + ": compressed data is damaged: " + reason);
}

}  // namespace

size_t RefPackDeclaredSize(const uint8_t* data, size_t size, const std::string& what) {
  if (size < 2 || data[0] != kMagic0 || data[1] != kMagic1) {
    throw Error(what + ": not compressed data");
  }
  if (size < kHeaderSize) Damaged(what, "the header is cut short");
  return (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
}

std::vector<uint8_t> RefPackDecompress(const uint8_t* data, size_t size,
                                       const std::string& what) {
  std::vector<uint8_t> output(RefPackDeclaredSize(data, size, what));
  RefPackDecompressInto(data, size, what, output.data());
  return output;
}

void RefPackDecompressInto(const uint8_t* data, size_t size, const std::string& what,
                           uint8_t* out) {
  const size_t declared = RefPackDeclaredSize(data, size, what);
  uint8_t* const obegin = out;
  uint8_t* const oend = obegin + declared;
  uint8_t* op = obegin;
  const uint8_t* ip = data + kHeaderSize;
  const uint8_t* const iend = data + size;

  // Fast loop: while both buffers have room for the largest command, only the
  // copy distance needs a check; the careful loop below finishes the stream.
  if (iend - ip > static_cast<ptrdiff_t>(kFastInputRoom)) {
    const uint8_t* const ifast = iend - kFastInputRoom;
    while (ip < ifast && static_cast<size_t>(oend - op) >= kFastOutputRoom) {
      const uint32_t w = Load32Le(ip);  // b0 in the low byte
      const uint32_t b0 = w & 0xFF;
      if (b0 >= kLiteralRun) {
        if (b0 >= kEnd) break;  // the end command: handled below
        const size_t lit = (b0 - kLiteralRun + 1) * 4;
        ++ip;
        for (size_t k = 0; k < lit; k += 16) Copy16(op + k, ip + k);
        ip += lit;
        op += lit;
        continue;
      }
      // The next command's position is one of three candidates picked by two
      // selects, so the chain from one command to the next is a load, an add and
      // the selects. b1 gets a load of its own: its count is then one shift away.
      const size_t lit_b0 = w & 3;
      const size_t lit_b1 = ip[1] >> 6;
      const uint8_t* const next = NextCopyCommand(ip, w, lit_b0, lit_b1);
      const size_t lit = IfMedium(b0, lit_b1, lit_b0);
      const CopyCode& c = kCopyCodes.code[b0];
      const uint32_t b1 = (w >> 8) & 0xFF;
      const uint32_t b12 = (b1 << 8) | ((w >> 16) & 0xFF);
      const size_t len = c.len + ((w >> 24) & c.len_mask);
      const size_t dist = c.dist + (b1 & c.dist_mask1) + (b12 & c.dist_mask12);
      uint32_t word;
      std::memcpy(&word, next - lit, 4);
      std::memcpy(op, &word, 4);
      ip = next;
      op += lit;
      if (dist > static_cast<size_t>(op - obegin)) {
        Damaged(what, "a copy reaches before the start of the output");
      }
      FastMatchCopy(op, dist, len);
      op += len;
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
