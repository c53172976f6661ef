/*
 * Builds RefPack-style test streams and reads them back. Each StreamBuilder call appends a
 * command's bytes to commands_ and the bytes the decoder must output to expected_, keeping the two
 * in step, and Build puts a five-byte header with the declared size in front. ParseCommands turns
 * command bytes back into form, literal count, distance and length, each with its output position,
 * and CopyAt searches that list by where a copy begins. Builder calls must come in stream order,
 * since each copy's expected bytes are read from the output built so far.
 */
#include "codecs/codec_test_util.h"

namespace vestrak::testing {

StreamBuilder& StreamBuilder::Literals(const Bytes& bytes) {
  EXPECT_TRUE(bytes.size() >= 4 && bytes.size() <= 112 && bytes.size() % 4 == 0);
  // The run length is stored as a count of 4-byte groups minus one: 8 bytes give 0xE1 and 112 give
  // 0xFB.
  commands_.push_back(static_cast<uint8_t>(0xE0 + bytes.size() / 4 - 1));
  commands_.insert(commands_.end(), bytes.begin(), bytes.end());
  expected_.insert(expected_.end(), bytes.begin(), bytes.end());
  return *this;
}

void StreamBuilder::Copy(const Bytes& lit, size_t dist, size_t len) {
  commands_.insert(commands_.end(), lit.begin(), lit.end());
  // Literals follow the command bytes in the stream and come before the copied bytes in the
  // output, in the same order the decoder uses.
  expected_.insert(expected_.end(), lit.begin(), lit.end());
  // Byte by byte from the oldest byte on, so an overlapping run repeats.
  for (size_t k = 0; k < len && dist <= expected_.size(); ++k) {
    // A distance beyond the output so far adds no expected bytes, so streams meant to fail can be
    // built without reading outside expected_.
    expected_.push_back(expected_[expected_.size() - dist]);
  }
}

StreamBuilder& StreamBuilder::ShortCopy(const Bytes& lit, size_t dist, size_t len) {
  const size_t d = dist - 1;
  // Bits 8-9 of distance minus one go in bits 5-6, length minus 3 in bits 2-4 and the literal
  // count in bits 0-1, then the low distance byte follows; this allows distances 1..1024 and
  // lengths 3..10, so ShortCopy({}, 8, 3) gives 0x00, 0x07.
  commands_.push_back(static_cast<uint8_t>(((d >> 8) << 5) | ((len - 3) << 2) | lit.size()));
  commands_.push_back(static_cast<uint8_t>(d));
  Copy(lit, dist, len);
  return *this;
}

StreamBuilder& StreamBuilder::MediumCopy(const Bytes& lit, size_t dist, size_t len) {
  const size_t d = dist - 1;
  // Length minus 4 (4..67) sits in the first byte; the second holds the literal count over the top
  // six bits of distance minus one, which allows distances up to 16384.
  commands_.push_back(static_cast<uint8_t>(0x80 | (len - 4)));
  commands_.push_back(static_cast<uint8_t>((lit.size() << 6) | (d >> 8)));
  commands_.push_back(static_cast<uint8_t>(d));
  Copy(lit, dist, len);
  return *this;
}

StreamBuilder& StreamBuilder::LongCopy(const Bytes& lit, size_t dist, size_t len) {
  const size_t d = dist - 1, l = len - 5;
  // Bit 16 of distance minus one goes in bit 4 and bits 8-9 of length minus 5 in bits 2-3, then
  // distance high, distance low and length low follow, so distances reach 131072 and lengths run
  // 5..1028.
  commands_.push_back(static_cast<uint8_t>(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | lit.size()));
  commands_.push_back(static_cast<uint8_t>(d >> 8));
  commands_.push_back(static_cast<uint8_t>(d));
  commands_.push_back(static_cast<uint8_t>(l));
  Copy(lit, dist, len);
  return *this;
}

StreamBuilder& StreamBuilder::End(const Bytes& lit) {
  commands_.push_back(static_cast<uint8_t>(0xFC + lit.size()));
  commands_.insert(commands_.end(), lit.begin(), lit.end());
  expected_.insert(expected_.end(), lit.begin(), lit.end());
  return *this;
}

Bytes StreamBuilder::Build(size_t declared) const {
  // Only the low 24 bits of declared fit, high byte first, and declared need not equal expected_'s
  // size, which lets size mismatches be built.
  Bytes stream = {0x10, 0xFB, static_cast<uint8_t>(declared >> 16),
                  static_cast<uint8_t>(declared >> 8), static_cast<uint8_t>(declared)};
  stream.insert(stream.end(), commands_.begin(), commands_.end());
  return stream;
}

std::vector<Command> ParseCommands(const Bytes& s) {
  std::vector<Command> commands;
  // Parsing starts past the five header bytes, and out counts decoded bytes, so each command
  // records where its literals begin.
  size_t i = 5, out = 0;
  while (i < s.size()) {
    Command c{};
    c.output_position = out;
    const size_t b0 = s[i];
    // The range of the first byte picks the form: below 0x80 short, below 0xC0 medium, below 0xE0
    // long, below 0xFC a literal run, otherwise the end command.
    if (b0 < 0x80) {
      c = {Command::kShort, out, b0 & 3, ((b0 & 0x60) << 3) + s[i + 1] + 1, ((b0 >> 2) & 7) + 3};
      i += 2;
    } else if (b0 < 0xC0) {
      c = {Command::kMedium, out, size_t{s[i + 1]} >> 6,
           ((size_t{s[i + 1]} & 0x3F) << 8) + s[i + 2] + 1, (b0 & 0x3F) + 4};
      i += 3;
    } else if (b0 < 0xE0) {
      c = {Command::kLong, out, b0 & 3,
           ((b0 & 0x10) << 12) + (size_t{s[i + 1]} << 8) + s[i + 2] + 1,
           ((b0 & 0x0C) << 6) + s[i + 3] + 5};
      i += 4;
    } else if (b0 < 0xFC) {
      c = {Command::kLiteralRun, out, ((b0 & 0x1F) + 1) * 4, 0, 0};
      i += 1;
    } else {
      // The end command's literals are not skipped and no byte after it is read.
      c = {Command::kEnd, out, b0 & 3, 0, 0};
      commands.push_back(c);
      break;
    }
    i += c.lit;
    // The output grows by the literals plus the copy; a literal run has len 0, so it adds only its
    // literals.
    out += c.lit + c.len;
    commands.push_back(c);
  }
  return commands;
}

const Command* CopyAt(const std::vector<Command>& commands, size_t position) {
  for (const Command& c : commands) {
    // A copy starts after its own literals; literal runs and the end command have len 0, so they
    // never match, and the first match is returned.
    if (c.len > 0 && c.output_position + c.lit == position) return &c;
  }
  return nullptr;
}

}  // namespace vestrak::testing
