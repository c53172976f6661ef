// Working memory for large buffers that are filled before they are read (a
// compressor's output, a decoded file). The program never zero-fills it, it is
// reused from one fill to the next, and it is backed by huge pages where the
// system offers them, so that filling it takes few page faults. Huge pages are
// asked for, never required: without them the buffer works all the same.
#ifndef VESTRAK_PLATFORM_LARGE_BUFFER_H_
#define VESTRAK_PLATFORM_LARGE_BUFFER_H_

#include <cstddef>
#include <cstdint>

namespace vestrak::platform {

// Memory straight from the system, for LargeBuffer: `size` bytes (rounded up
// to whole huge pages, the rounded size is returned through size), with huge
// pages asked for. Raises std::bad_alloc when the system has none to give.
void* AllocateLargeMemory(size_t& size);
// Gives back what AllocateLargeMemory returned, with the size it reported.
void FreeLargeMemory(void* memory, size_t size) noexcept;

// Owns one block of large memory; not copyable. Not thread-safe: one thread
// uses it at a time (base/scratch_pool.h hands them out).
class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  // Room for at least size bytes; the content is not kept when it has to grow.
  // Raises std::bad_alloc when the memory cannot be had (the buffer is then empty).
  uint8_t* Reserve(size_t size);
  uint8_t* data() const { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_LARGE_BUFFER_H_
