/*
 * Builds the bytes of an archive's .bh header file and writes them either straight to a path or
 * through a prepared replacement. EncodeHeaderFile lays down a 16-byte header and then one 8-byte
 * offset and size record per entry, in directory order. Both writers clear a read-only attribute
 * on an existing target first, so the replacement can take its place.
 */
#include "formats/bh_file.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/error.h"
#include "formats/big_archive.h"
#include "platform/file_system.h"

namespace vestrak {

std::vector<uint8_t> EncodeHeaderFile(const std::vector<BigEntry>& entries) {
  // Three entries give 16 + 3 × 8 = 40 bytes; that length is written twice, little-endian at 4 and
  // big-endian at 12.
  const size_t length = kBhHeaderSize + entries.size() * kBhRecordSize;
  if (length > UINT32_MAX)
    throw Error(".bh file too large: " + std::to_string(entries.size()) + " entries");
  std::vector<uint8_t> bytes(length);
  std::memcpy(bytes.data(), kBhMagic, 4);
  StoreLittleEndian32(bytes.data() + 4, static_cast<uint32_t>(length));
  StoreBigEndian32(bytes.data() + 8, static_cast<uint32_t>(entries.size()));
  StoreBigEndian32(bytes.data() + 12, static_cast<uint32_t>(length));
  uint8_t* out = bytes.data() + kBhHeaderSize;
  for (const BigEntry& entry : entries) {
    // Offset and size are written as raw uint32, so a negative int32 value keeps its bit pattern.
    StoreBigEndian32(out, static_cast<uint32_t>(entry.offset));
    StoreBigEndian32(out + 4, static_cast<uint32_t>(entry.size));
    out += kBhRecordSize;
  }
  return bytes;
}

void BigArchive::WriteHeaderFile(const std::string& path) {
  std::vector<uint8_t> bytes = EncodeHeaderFile(entries_);
  if (platform::FileExists(path)) platform::ClearReadOnly(path);
  platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

void BigArchive::WriteHeaderFile(platform::ReplacementFile& replacement) {
  std::vector<uint8_t> bytes = EncodeHeaderFile(entries_);
  if (platform::FileExists(replacement.target())) platform::ClearReadOnly(replacement.target());
  replacement.CommitContent(bytes.data(), bytes.size());
}

}  // namespace vestrak
