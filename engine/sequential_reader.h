// Reads a stream front to back in large chunks while its caller asks for the
// bytes of one stretch after another: stretches asked for in rising order cost
// one pass over the stream at its full speed, with the gaps between them read
// through, never skipped. A stretch that begins behind the current chunk (data
// that overlaps data already passed) is read on its own.
#ifndef VESTRAK_ENGINE_SEQUENTIAL_READER_H_
#define VESTRAK_ENGINE_SEQUENTIAL_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"

namespace vestrak {

class SequentialReader {
 public:
  // Reads stream (not owned, must outlive this object) chunk bytes at a time.
  SequentialReader(const Stream& stream, size_t chunk);

  // Copies up to n bytes from offset into out; fewer only where the stream ends.
  // Returns how many were copied. Read errors of the stream raise.
  size_t Read(uint64_t offset, uint8_t* out, size_t n);
  // Reads through everything not read yet, up to the end of the stream.
  void ReadToEnd();

 private:
  bool NextChunk();  // false at the end of the stream

  const Stream& stream_;
  std::vector<uint8_t> chunk_;
  uint64_t start_ = 0;  // stream offset of chunk_[0]
  size_t filled_ = 0;   // valid bytes in chunk_
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_SEQUENTIAL_READER_H_
