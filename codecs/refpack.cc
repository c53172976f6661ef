// The stream wrappers around the codec. The new content is computed in this
// thread's output buffer before the stream changes.
#include "codecs/refpack.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "codecs/refpack_format.h"
#include "codecs/refpack_thread_buffer.h"

namespace vestrak {

namespace {

using namespace refpack;

// Puts a stream back where it was, also when decoding raises.
class PositionGuard {
 public:
  // Records the position at construction; the destructor seeks back to it even while an exception
  // from decoding unwinds.
  explicit PositionGuard(Stream& stream) : stream_(stream), position_(stream.Position()) {}
  ~PositionGuard() { stream_.Seek(position_); }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
  uint64_t position() const { return position_; }

 private:
  Stream& stream_;
  uint64_t position_;
};

// Reads the compressed data at the stream's position (see RefPackStreamLength).
std::vector<uint8_t> ReadCompressedData(Stream& stream, uint64_t start) {
  std::vector<uint8_t> data(RefPackStreamLength(stream, start));
  // RefPackStreamLength leaves the position after the header, so the read starts again at start to
  // include the header bytes.
  stream.Seek(start);
  stream.ReadExact(data.data(), data.size());
  return data;
}

}  // namespace

bool IsCompressedStream(Stream& stream) {
  PositionGuard guard(stream);
  uint8_t magic[2];
  // A stream with fewer than two bytes left counts as not compressed; the guard restores the
  // position either way.
  return stream.Read(magic, 2) == 2 && magic[0] == kMagic0 && magic[1] == kMagic1;
}

void CheckRefPackInputSize(uint64_t size, const std::string& name) {
  if (size > kMaxRefPackInput) {
    throw Error(name + ": too large to compress (" + std::to_string(size) +
                " bytes; compressed data holds at most 16777215)");
  }
}

size_t RefPackStreamLength(Stream& stream, uint64_t start) {
  uint8_t header[kHeaderSize];
  size_t got = stream.Read(header, kHeaderSize);
  if (got < kHeaderSize) {
    throw Error(stream.Name() + ": compressed data is damaged: the header is cut short");
  }
  // The declared size is bytes 2-4 big-endian, e.g. 0x01 0x00 0x00 gives 65536.
  const size_t declared = (size_t{header[2]} << 16) | (size_t{header[3]} << 8) | header[4];
  const uint64_t size = stream.Size();
  // A start past the end gives 0 bytes left, so the length is the smaller of what remains and what
  // a valid stream of the declared size can use.
  const uint64_t left = size > start ? size - start : 0;
  return static_cast<size_t>(std::min<uint64_t>(left, MaxValidStreamSize(declared)));
}

void CompressStream(Stream& stream) {
  CheckRefPackInputSize(stream.Size(), stream.Name());
  // Compression finishes into this thread's buffer before the stream is touched, so a raise leaves
  // the stream as it was.
  const auto packed = LeaseOutputBuffer();
  size_t packed_size = 0;
  {
    const std::vector<uint8_t> data = stream.ReadAll();
    packed_size = RefPackCompressInto(data.data(), data.size(),
                                      packed->Reserve(RefPackCompressBound(data.size())));
  }
  // Truncating before writing and resizing after leaves exactly packed_size bytes, with the
  // position at the end.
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
  // Moving is only equivalent to writing when the destination is empty and at position 0.
  if (destination.Size() == 0 && destination.Position() == 0) {
    destination.data() = std::move(unpacked);  // the same result, without a copy
  } else {
    destination.Write(unpacked.data(), unpacked.size());
  }
  destination.Seek(0);
}

}  // namespace vestrak
