// Large memory on Win32: committed pages from VirtualAlloc, which the system
// hands out zero-filled on first touch. Large pages would need a privilege that
// ordinary users lack, so they are not asked for.
#include <new>

#include "platform/large_buffer.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

namespace {

// VirtualAlloc reserves address space in steps of 64 KiB.
constexpr size_t kGranularity = size_t{64} << 10;

}  // namespace

void* AllocateLargeMemory(size_t& size) {
  size = (size + kGranularity - 1) / kGranularity * kGranularity;
  void* memory = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void FreeLargeMemory(void* memory, size_t /*size*/) noexcept {
  // MEM_RELEASE fails only for an address VirtualAlloc did not return.
  (void)::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace vestrak::platform
