// Reads a stream front to back in large chunks while its caller asks for the
// bytes of one stretch after another: stretches asked for in rising order cost
// one pass over the stream at its full speed, with the gaps between them read
// through, never skipped. A stretch that begins behind the current chunk (data
// that overlaps data already passed) is read on its own. A file is mapped chunk
// by chunk where the system allows, which spares copying it into buffers.
#ifndef VESTRAK_ENGINE_SEQUENTIAL_READER_H_
#define VESTRAK_ENGINE_SEQUENTIAL_READER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/stream.h"
#include "platform/file.h"

namespace vestrak {

// Bytes that stay readable, on any thread, for as long as data is held.
struct HeldBytes {
  std::shared_ptr<const uint8_t> data;
  size_t size = 0;
};

class SequentialReader {
 public:
  // Reads stream (not owned, must outlive this object) chunk bytes at a time.
  // Up to max_chunks chunks may be held by Hold's callers at once; reading on
  // waits until one is let go, which bounds the memory of what is held.
  SequentialReader(const Stream& stream, size_t chunk, size_t max_chunks = 1);
  // The same over an open file, whose chunks are mapped rather than read.
  SequentialReader(const platform::File& file, size_t chunk, size_t max_chunks = 1);

  // Copies up to n bytes from offset into out; fewer only where the stream ends.
  // Returns how many were copied. Read errors of the stream raise.
  size_t Read(uint64_t offset, uint8_t* out, size_t n);
  // The same bytes as Read, to be used elsewhere: a share of the chunk that
  // holds them all, without copying, else a copy.
  HeldBytes Hold(uint64_t offset, size_t n);
  // Reads through everything not read yet, up to the end of the stream.
  void ReadToEnd();

 private:
  // The chunks out: handed out as shares, counted back in when the last share
  // goes. Read chunks' buffers are kept for the chunks after them.
  class ChunkStore {
   public:
    ChunkStore(size_t chunk, size_t max_chunks) : chunk_(chunk), max_chunks_(max_chunks) {}
    // Waits while max_chunks are out, then counts one more out.
    void Enter();
    // Enter, with a buffer nobody holds.
    std::unique_ptr<uint8_t[]> Take();
    // Counts one back in, keeping buffer (when there is one) for later.
    void Give(uint8_t* buffer);

   private:
    const size_t chunk_;
    const size_t max_chunks_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<uint8_t[]>> free_;
    size_t out_ = 0;
  };

  bool NextChunk();  // false at the end of the stream
  // Maps the next chunk_size_ bytes (fewer at the end) as chunk_.
  void MapChunk();

  const Stream& stream_;
  const platform::File* file_ = nullptr;  // set when chunks are mapped
  uint64_t file_size_ = 0;
  const size_t chunk_size_;
  std::shared_ptr<ChunkStore> store_;
  std::shared_ptr<const uint8_t> chunk_;
  uint64_t start_ = 0;  // stream offset of chunk_[0]
  size_t filled_ = 0;   // valid bytes in chunk_
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_SEQUENTIAL_READER_H_
