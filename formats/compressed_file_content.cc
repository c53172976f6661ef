/*
 * Computes a file's compressed or decompressed content without changing the file, turning every
 * failure into no result, and then writes a chosen content over it.
 */
#include "formats/compressed_file_content.h"

#include <exception>

#include "base/stream.h"
#include "codecs/refpack.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak {

// Each failure below is left to the plain road, which meets it again and reports it.

std::optional<std::vector<uint8_t>> CompressedFileContent(const std::string& path) {
  try {
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    // The size is checked before reading, so a file that is too large is never loaded, and again
    // after reading, since the file may have grown.
    if (IsCompressedStream(*file) || file->Size() > kMaxRefPackInput) return std::nullopt;
    std::vector<uint8_t> data = file->ReadAll();
    if (data.size() > kMaxRefPackInput) return std::nullopt;
    return RefPackCompress(data.data(), data.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> DecompressedFileContent(const std::string& path) {
  try {
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    if (!IsCompressedStream(*file)) return std::nullopt;
    MemoryStream unpacked;
    DecompressStream(*file, unpacked);
    return std::move(unpacked.data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void WriteFileContent(const std::string& path, const std::vector<uint8_t>& content) {
  // Clears the read-only attribute before the atomic replacement, as CompressFile and
  // DecompressFile do.
  platform::ClearReadOnly(path);
  platform::WriteFileAtomically(path, content.data(), content.size());
}

}  // namespace vestrak
