/*
 * Transcribes the format plainly, one byte at a time. ReferenceCompress indexes every byte pair in
 * a head table and a 131,072-slot chain, and at each uncovered position takes the longest of at
 * most 50 candidates. Pending literals go out as runs of four, with up to three riding on the
 * copy. ReferenceDecompress walks the commands in order and refuses any that read past the input,
 * reach before the first byte or pass the declared size.
 */
#include "codecs/refpack_reference.h"

namespace vestrak::testing {

namespace {

// Writes runs of 4 to 112 literals, each a multiple of four, advancing from until fewer than four
// remain; 7 pending give 0xE0 and four bytes, leaving three for the copy.
void PutLiteralRuns(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, size_t& from,
                    size_t to) {
  while (to - from >= 4) {
    size_t field = (to - from) / 4 - 1;
    if (field > 27) field = 27;
    out.push_back(static_cast<uint8_t>(0xE0 + field));
    for (size_t k = 0; k < (field + 1) * 4; ++k) out.push_back(in[from++]);
  }
}

}  // namespace

std::vector<uint8_t> ReferenceCompress(const std::vector<uint8_t>& in) {
  const long n = static_cast<long>(in.size());
  std::vector<uint8_t> out = {0x10, 0xFB, static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  // Slot p % 131072 holds the previous position with p's pair, and the distance limit in the
  // search means every slot it follows is still unwritten since p.
  std::vector<long> head(65536, -1), chain(131072, -1);
  size_t emitted = 0;
  // Every position is indexed, those a copy covers included, so later searches can reach them.
  for (long i = 0; i < n; ++i) {
    long found = -1;
    if (i + 1 < n) {
      int key = in[i] * 256 + in[i + 1];
      found = head[key];
      chain[i % 131072] = found;
      head[key] = i;
    }
    if (i < static_cast<long>(emitted) || i + 1 >= n) continue;
    long best_len = 0, best_off = 0, tried = 0;
    // Candidates come newest first, so the strict comparison below keeps the nearest of equal
    // lengths.
    for (long p = found; p != -1 && i - p < 131072 && tried < 50; p = chain[p % 131072]) {
      ++tried;
      long len = 2;
      while (len < 1028 && i + len < n && in[p + len] == in[i + len]) ++len;
      if (len > best_len) {
        best_len = len;
        best_off = i - p;
      }
    }
    if (best_len <= 2) continue;
    // Three-byte copies fit only the short form (distance up to 1,024), and four-byte ones only
    // short or medium (up to 16,384); farther ones stay literals.
    if (best_len == 3 && best_off > 1024) continue;
    if (best_len == 4 && best_off > 16384) continue;
    PutLiteralRuns(out, in, emitted, i);
    long lit = i - static_cast<long>(emitted), d = best_off - 1;
    if (best_len <= 10 && best_off <= 1024) {
      // For abcdefgefg, lit 3, length 3 and distance 3 give 0x03 then 0x02.
      out.push_back(static_cast<uint8_t>(((d >> 8) << 5) | ((best_len - 3) << 2) | lit));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
    } else if (best_len <= 67 && best_off <= 16384) {
      out.push_back(static_cast<uint8_t>(0x80 | (best_len - 4)));
      out.push_back(static_cast<uint8_t>((lit << 6) | (d >> 8)));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
    } else {
      // For 100 equal bytes, position 1 with distance 1, length 99 and lit 1 gives 0xC1, 0, 0, 94.
      long l = best_len - 5;
      out.push_back(static_cast<uint8_t>(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | lit));
      out.push_back(static_cast<uint8_t>((d >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
      out.push_back(static_cast<uint8_t>(l & 0xFF));
    }
    while (emitted < static_cast<size_t>(i)) out.push_back(in[emitted++]);
    emitted += best_len;
  }
  PutLiteralRuns(out, in, emitted, in.size());
  // The end command, 0xFC to 0xFF, carries the last zero to three literals.
  out.push_back(static_cast<uint8_t>(0xFC + (in.size() - emitted)));
  while (emitted < in.size()) out.push_back(in[emitted++]);
  return out;
}

std::optional<std::vector<uint8_t>> ReferenceDecompress(const uint8_t* data, size_t size) {
  if (size < 5 || data[0] != 0x10 || data[1] != 0xFB) return std::nullopt;
  const size_t declared = (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
  std::vector<uint8_t> out;
  size_t ip = 5;
  auto take_literals = [&](size_t lit) {
    if (size - ip < lit || out.size() + lit > declared) return false;
    for (size_t k = 0; k < lit; ++k) out.push_back(data[ip++]);
    return true;
  };
  while (ip < size) {
    const size_t b0 = data[ip];
    size_t lit = 0, dist = 0, len = 0, bytes = 0;
    if (b0 < 0x80) {
      bytes = 2;
    } else if (b0 < 0xC0) {
      bytes = 3;
    } else if (b0 < 0xE0) {
      bytes = 4;
    } else if (b0 < 0xFC) {
      ++ip;
      if (!take_literals((b0 - 0xDF) * 4)) return std::nullopt;
      continue;
    } else {
      ++ip;
      // Literals ride on the end command only while output is short; any bytes after it are
      // ignored.
      if (out.size() < declared && !take_literals(b0 & 3)) return std::nullopt;
      break;
    }
    if (size - ip < bytes) return std::nullopt;
    const uint8_t* c = data + ip;
    if (bytes == 2) {
      lit = c[0] & 3;
      len = ((c[0] >> 2) & 7) + 3;
      dist = ((c[0] & 0x60) << 3) + c[1] + 1;
    } else if (bytes == 3) {
      lit = c[1] >> 6;
      len = (c[0] & 0x3F) + 4;
      dist = ((c[1] & 0x3F) << 8) + c[2] + 1;
    } else {
      lit = c[0] & 3;
      len = ((c[0] & 0x0C) << 6) + c[3] + 5;
      dist = ((c[0] & 0x10) << 12) + (c[1] << 8) + c[2] + 1;
    }
    ip += bytes;
    if (!take_literals(lit)) return std::nullopt;
    if (dist > out.size() || out.size() + len > declared) return std::nullopt;
    // The copy goes byte by byte, so one overlapping its own output repeats it, as distance 1
    // does.
    for (size_t k = 0; k < len; ++k) out.push_back(out[out.size() - dist]);
  }
  // A stream that ends short of the declared size, with or without the end command, is refused.
  if (out.size() != declared) return std::nullopt;
  return out;
}

}  // namespace vestrak::testing
