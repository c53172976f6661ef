/*
 * Keeps one block of large memory and swaps it for a larger one only when Reserve asks for more
 * than it holds.
 */
#include "platform/large_buffer.h"

namespace vestrak::platform {

LargeBuffer::~LargeBuffer() {
  if (data_ != nullptr) FreeLargeMemory(data_, capacity_);
}

uint8_t* LargeBuffer::Reserve(size_t size) {
  if (size <= capacity_) return data_;
  if (data_ != nullptr) FreeLargeMemory(data_, capacity_);
  // Cleared before allocating, so a std::bad_alloc leaves the buffer empty.
  data_ = nullptr;
  capacity_ = 0;
  size_t granted = size;
  data_ = static_cast<uint8_t*>(AllocateLargeMemory(granted));
  // AllocateLargeMemory may round granted up, so capacity can exceed size.
  capacity_ = granted;
  return data_;
}

}  // namespace vestrak::platform
