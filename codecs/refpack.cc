// The file and stream wrappers around the codec. Files are read whole (mapped
// where the system allows), the new content is computed in this thread's output
// buffer and written to a new file beside the old one (a large decoded file while
// it is decoded), which replaces the old file in one atomic step only once it is
// whole, so damaged input or a crash never costs the user the file.
#include "codecs/refpack.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/error.h"
#include "base/thread_pool.h"
#include "codecs/refpack_format.h"
#include "codecs/refpack_thread_buffer.h"
#include "platform/file.h"
#include "platform/file_content.h"
#include "platform/file_system.h"
#include "platform/prefix_writer.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

using namespace refpack;

// Puts a stream back where it was, also when decoding raises.
class PositionGuard {
 public:
  explicit PositionGuard(Stream& stream) : stream_(stream), position_(stream.Position()) {}
  ~PositionGuard() { stream_.Seek(position_); }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
  uint64_t position() const { return position_; }

 private:
  Stream& stream_;
  uint64_t position_;
};

void CheckCompressible(uint64_t size, const std::string& name) {
  if (size > kMaxRefPackInput) {
    throw Error(name + ": too large to compress (" + std::to_string(size) +
                " bytes; compressed data holds at most 16777215)");
  }
}

// The length of the compressed data at the stream's position (`start`): the
// header and no more of the commands than a valid stream of the declared size
// can use, so a compressed entry inside a large archive costs only its own
// bytes. The position is left after the header.
size_t CompressedLength(Stream& stream, uint64_t start) {
  uint8_t header[kHeaderSize];
  size_t got = stream.Read(header, kHeaderSize);
  if (got < kHeaderSize) {
    throw Error(stream.Name() + ": compressed data is damaged: the header is cut short");
  }
  const size_t declared = (size_t{header[2]} << 16) | (size_t{header[3]} << 8) | header[4];
  const uint64_t size = stream.Size();
  const uint64_t left = size > start ? size - start : 0;
  return static_cast<size_t>(std::min<uint64_t>(left, MaxValidStreamSize(declared)));
}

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

// Reads the compressed data at the stream's position (see CompressedLength).
std::vector<uint8_t> ReadCompressedData(Stream& stream, uint64_t start) {
  std::vector<uint8_t> data(CompressedLength(stream, start));
  stream.Seek(start);
  stream.ReadExact(data.data(), data.size());
  return data;
}

}  // namespace

bool IsCompressedStream(Stream& stream) {
  PositionGuard guard(stream);
  uint8_t magic[2];
  return stream.Read(magic, 2) == 2 && magic[0] == kMagic0 && magic[1] == kMagic1;
}

bool IsCompressedFile(const std::string& path) {
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  return IsCompressedStream(*file);
}

void CompressFile(const std::string& path) {
  if (!platform::FileExists(path) || IsCompressedFile(path)) return;
  CheckCompressible(platform::FileSize(path), path);
  const auto packed = LeaseOutputBuffer();
  size_t packed_size = 0;
  {
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    const uint64_t size = file->Size();
    CheckCompressible(size, path);  // the file may have grown meanwhile
    const platform::FileContent data(*file, static_cast<size_t>(size));
    packed_size = RefPackCompressInto(data.data(), data.size(),
                                      packed->Reserve(RefPackCompressBound(data.size())));
  }
  platform::ClearReadOnly(path);
  platform::WriteFileAtomically(path, packed->data(), packed_size);
}

void DecompressFile(const std::string& path) {
  if (!platform::FileExists(path)) return;
  const auto unpacked = LeaseOutputBuffer();
  size_t unpacked_size = 0;
  std::unique_ptr<platform::ReplacementFile> streamed;
  {
    // The input is closed (and unmapped) before the new file replaces it.
    auto file = platform::File::Open(path, platform::OpenMode::kRead);
    if (!IsCompressedStream(*file)) return;
    const platform::FileContent data(*file, CompressedLength(*file, 0));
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

void CompressStream(Stream& stream) {
  CheckCompressible(stream.Size(), stream.Name());
  const auto packed = LeaseOutputBuffer();
  size_t packed_size = 0;
  {
    const std::vector<uint8_t> data = stream.ReadAll();
    packed_size = RefPackCompressInto(data.data(), data.size(),
                                      packed->Reserve(RefPackCompressBound(data.size())));
  }
  stream.SetSize(0);
  stream.Seek(0);
  stream.Write(packed->data(), packed_size);
  stream.SetSize(packed_size);
}

void DecompressStream(Stream& source, MemoryStream& destination) {
  if (!IsCompressedStream(source)) return;
  std::vector<uint8_t> unpacked;
  {
    PositionGuard guard(source);
    std::vector<uint8_t> data = ReadCompressedData(source, guard.position());
    unpacked = RefPackDecompress(data.data(), data.size(), source.Name());
  }
  if (destination.Size() == 0 && destination.Position() == 0) {
    destination.data() = std::move(unpacked);  // the same result, without a copy
  } else {
    destination.Write(unpacked.data(), unpacked.size());
  }
  destination.Seek(0);
}

}  // namespace vestrak
