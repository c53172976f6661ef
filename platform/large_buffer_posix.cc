// Large memory on POSIX: an anonymous mapping aligned to the huge page size, so
// that every 2 MiB of it can be one huge page, and on Linux marked for them
// (transparent huge pages in their "madvise" mode use them only where asked).
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/large_buffer.h"

namespace vestrak::platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* AllocateLargeMemory(size_t& size) {
  size = (size + kHugePage - 1) / kHugePage * kHugePage;
  // One huge page more than needed, and the unaligned ends cut off again.
  const size_t mapped = size + kHugePage;
  void* memory =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<uint8_t*>(memory);
  auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) /
                                             kHugePage * kHugePage);
  // Unmapping a part of a mapping only fails for addresses outside it.
  if (aligned != start) (void)::munmap(start, static_cast<size_t>(aligned - start));
  const size_t tail = static_cast<size_t>(start + mapped - (aligned + size));
  if (tail != 0) (void)::munmap(aligned + size, tail);
#ifdef MADV_HUGEPAGE
  // Advice only: a kernel without transparent huge pages refuses it, and the
  // buffer then works with small pages.
  (void)::madvise(aligned, size, MADV_HUGEPAGE);
#endif
  return aligned;
}

void FreeLargeMemory(void* memory, size_t size) noexcept {
  // Fails only for a range that is not mapped, which a LargeBuffer never holds.
  (void)::munmap(memory, size);
}

}  // namespace vestrak::platform
