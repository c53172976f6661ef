#include "formats/compressed_file.h"

#include <memory>

#include "base/error.h"
#include "base/thread_pool.h"
#include "codecs/refpack.h"
#include "codecs/refpack_thread_buffer.h"
#include "platform/file.h"
#include "platform/file_content.h"
#include "platform/file_system.h"
#include "platform/prefix_writer.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

// Output from this size on is written while it is decoded, a stretch at a time.
constexpr size_t kStreamedOutput = size_t{2} << 20;
constexpr size_t kStreamedStretch = size_t{1} << 20;

// The new file that will replace path, or nothing where none can be made: the
// whole decoding then comes first, so a damaged stream is still reported before
// a folder that cannot be written, as it always was.
std::unique_ptr<platform::ReplacementFile> NewFileBeside(const std::string& path) {
  try {
    return std::make_unique<platform::ReplacementFile>(path, "write");
  } catch (const Error&) {
    return nullptr;
  }
}

}  // namespace

bool IsCompressedFile(const std::string& path) {
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  return IsCompressedStream(*file);
}

void CompressFile(const std::string& path) {
  if (!platform::FileExists(path) || IsCompressedFile(path)) return;
  CheckRefPackInputSize(platform::FileSize(path), path);
  const auto packed = refpack::LeaseOutputBuffer();
  size_t packed_size = 0;
  {
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    const uint64_t size = file->Size();
    CheckRefPackInputSize(size, path);  // the file may have grown meanwhile
    const platform::FileContent data(*file, static_cast<size_t>(size));
    packed_size = RefPackCompressInto(data.data(), data.size(),
                                      packed->Reserve(RefPackCompressBound(data.size())));
  }
  platform::ClearReadOnly(path);
  platform::WriteFileAtomically(path, packed->data(), packed_size);
}

void DecompressFile(const std::string& path) {
  if (!platform::FileExists(path)) return;
  const auto unpacked = refpack::LeaseOutputBuffer();
  size_t unpacked_size = 0;
  std::unique_ptr<platform::ReplacementFile> streamed;
  {
    // The input is closed (and unmapped) before the new file replaces it.
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    if (!IsCompressedStream(*file)) return;
    const platform::FileContent data(*file, RefPackStreamLength(*file, 0));
    unpacked_size = RefPackDeclaredSize(data.data(), data.size(), path);
    // Every byte is written by the decoder.
    uint8_t* const out = unpacked->Reserve(unpacked_size);
    if (unpacked_size >= kStreamedOutput) streamed = NewFileBeside(path);
    if (streamed) {
      platform::PrefixWriter writer(streamed->file(), out, WorkerThreadCount() > 1);
      RefPackDecompressInto(data.data(), data.size(), path, out, kStreamedStretch,
                            [&writer](size_t decoded) { writer.WriteUpTo(decoded); });
      writer.Finish(unpacked_size);
    } else {
      RefPackDecompressInto(data.data(), data.size(), path, out);
    }
  }
  platform::ClearReadOnly(path);
  if (streamed) {
    streamed->Commit();
  } else {
    platform::WriteFileAtomically(path, unpacked->data(), unpacked_size);
  }
}

}  // namespace vestrak
