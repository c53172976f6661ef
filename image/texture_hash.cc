/*
 * Makes random hash texts and reads and rewrites the hash field of each FSH image's text record.
 * ReadHashes resets all state and moves a compressed FSH into an owned MemoryStream. It then reads
 * the header and directory and walks each entry's block chain with FindTextRecord, keeping the
 * record's position and last field. StampHash reuses those positions on the same stream_, so it
 * needs a successful ReadHashes first and a stream that still lives. Every read goes through
 * ReadWord or ReadRecord, which test offsets against end_ before reading.
 */
#include "image/texture_hash.h"

#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/error.h"
#include "codecs/refpack.h"
#include "image/text_fields.h"
#include "platform/system.h"

namespace vestrak {

namespace {

constexpr int kWalkReads = 5;

}  // namespace

std::string NewHashText() {
  const uint32_t r1 = platform::Random32();
  const uint32_t r2 = static_cast<uint32_t>(platform::RandomBelow(65535));
  const uint32_t r3 = static_cast<uint32_t>(platform::RandomBelow(10));
  const uint32_t r4 = static_cast<uint32_t>(platform::RandomBelow(1000));
  // Signed 32-bit arithmetic with wrap-around, then the absolute value; -2^31 has
  // none and stays as it is. Done on unsigned values, where wrap-around is defined.
  uint32_t v = r1 - r2 + r3 * r4;
  // For example 0xFFFFFFFE (-2) becomes 2, printed "0x00000002"; 0x80000000 maps to itself.
  if (v & 0x80000000u) v = 0u - v;
  char text[16];
  // The precision .8 pads with zeros to 8 digits; "0x" plus 8 digits fits in 16.
  std::snprintf(text, sizeof text, "0x%.8x", v);
  return text;
}

bool FshTexture::ReadWord(uint64_t position, uint8_t (&word)[4]) {
  // position is tested against end_ first, so end_ - position cannot wrap.
  if (position > end_ || end_ - position < 4) return false;
  stream_->Seek(position);
  stream_->ReadExact(word, 4);
  return true;
}

bool FshTexture::ReadRecord(uint64_t position, std::string& text) {
  uint8_t word[4];
  if (!ReadWord(position, word)) return false;
  const uint32_t count = LoadLittleEndian32(word);
  // A count N covers N - 1 text bytes after the 4-byte word; 0 is refused before N - 1 wraps.
  // ReadWord succeeded, so position + 4 <= end_. For example, N = 5 at p needs end_ >= p + 8.
  if (count == 0 || count - 1 > kMaxTextRecord || end_ - (position + 4) < count - 1) return false;
  text.resize(count - 1);
  stream_->ReadExact(text.data(), text.size());
  return true;
}

// The walk takes exactly five block headers. A non-zero distance moves to the next
// block; a text block ending the chain keeps every further read on its header; any
// other last block is stepped over by its 4 header bytes.
int64_t FshTexture::FindTextRecord(uint32_t offset) {
  // Directory offsets count from base_, the start of the FSH data in whichever stream is read.
  uint64_t position = base_ + offset;
  for (int read = 0; read < kWalkReads; ++read) {
    uint8_t word[kFshBlockHeaderSize];
    if (!ReadWord(position, word)) return -1;
    const FshBlockHeader block = ReadFshBlockHeader(word);
    if (block.distance != 0) {
      position += block.distance;
    } else if (block.code != kFshTextBlock) {
      position += kFshBlockHeaderSize;
    }
  }
  // The position after five reads is taken as the record even if no text block was met; ReadRecord
  // decides whether it is usable.
  return static_cast<int64_t>(position);
}

void FshTexture::ReadHashes(Stream& stream) {
  start_position_ = stream.Position();
  stream_ = &stream;
  // Everything is reset so that a second call keeps nothing from the first.
  decompressed_.reset();
  header_ = FshHeader{};
  directory_.clear();
  hashes_.clear();
  hash_texts_.clear();
  text_positions_.clear();
  is_fsh_ = false;

  try {
    if (IsCompressedStream(stream)) {
      decompressed_ = std::make_unique<MemoryStream>();
      DecompressStream(stream, *decompressed_);
      stream_ = decompressed_.get();
    }
    base_ = stream_->Position();
    end_ = stream_->Size();
    uint8_t raw[kFshHeaderSize];
    const size_t got = stream_->Read(raw, sizeof raw);
    // got is passed so that data shorter than the header fails here.
    if (!ReadFshHeader(raw, got, header_)) throw Error("Not a FSH file");
    is_fsh_ = true;

    // The count is read as a signed number: a negative one reads no directory.
    const uint64_t present = (end_ - (base_ + kFshHeaderSize)) / kFshDirectoryEntrySize;
    const uint64_t count = static_cast<int32_t>(header_.count) > 0 ? header_.count : 0;
    // present caps the count at the entries that fit in the data, so ReadExact never runs past the
    // end; a count of 0x80000000 is negative as int32 and reads none.
    std::vector<uint8_t> directory(static_cast<size_t>(std::min(count, present)) *
                                   kFshDirectoryEntrySize);
    stream_->ReadExact(directory.data(), directory.size());
    for (size_t at = 0; at < directory.size(); at += kFshDirectoryEntrySize)
      directory_.push_back(ReadFshDirectoryEntry(&directory[at]));

    text_positions_.assign(directory_.size(), -1);
    hash_texts_.assign(directory_.size(), std::string());
    std::string text;
    for (size_t i = 0; i < directory_.size(); ++i) {
      const int64_t position = FindTextRecord(directory_[i].offset);
      // Such an entry keeps position -1 and hash text "".
      if (position < 0 || !ReadRecord(static_cast<uint64_t>(position), text)) continue;
      text_positions_[i] = position;
      std::vector<std::string> fields = SplitTextFields(text);
      if (fields.empty()) continue;
      hash_texts_[i] = fields.back();
      // hashes_ grows only for entries with a field, so its indexes need not match directory
      // indexes.
      hashes_.push_back(std::move(fields.back()));
    }
  } catch (...) {
    // The caller's position is restored before the error propagates, as on success.
    stream.Seek(start_position_);
    throw;
  }
  stream.Seek(start_position_);
}

std::string FshTexture::StampHash(const std::string& hash_text) {
  if (!is_fsh_) return "";
  // end_ is read again, since the stream may have changed size since ReadHashes.
  end_ = stream_->Size();
  size_t too_long = 0;
  std::string text;
  for (int64_t position : text_positions_) {
    if (position < 0 || !ReadRecord(static_cast<uint64_t>(position), text)) continue;
    std::vector<std::string> fields = SplitTextFields(text);
    if (fields.empty()) continue;
    const std::string stamped = RebuildTextFields(std::move(fields), hash_text);
    // A stamped text no longer than the old text is written with the new count N = size + 1, and
    // the old record's tail bytes stay in place behind it.
    if (stamped.size() > text.size()) {
      ++too_long;
      continue;
    }
    std::vector<uint8_t> record(4 + stamped.size());
    StoreLittleEndian32(record.data(), static_cast<uint32_t>(stamped.size() + 1));
    std::memcpy(record.data() + 4, stamped.data(), stamped.size());
    stream_->Seek(static_cast<uint64_t>(position));
    stream_->Write(record.data(), record.size());
  }
  // Leaves stream_ at the start of the FSH data.
  stream_->Seek(base_);
  if (too_long == 0) return "";
  return "the hash text does not fit into the text record of " + std::to_string(too_long) +
         (too_long == 1 ? " image" : " images");
}

}  // namespace vestrak
