#include "platform/file_content.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

void FileContent::Map(const File& file, uint64_t offset) {
  // A view starts on a multiple of the allocation granularity (64 KiB).
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const uint64_t start = offset - offset % system.dwAllocationGranularity;
  const size_t lead = static_cast<size_t>(offset - start);
  view_size_ = lead + size_;
  HANDLE mapping = ::CreateFileMappingA(reinterpret_cast<HANDLE>(file.handle()), nullptr,
                                        PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return;  // read instead
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start), view_size_);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return;
  }
  view_ = view;
  mapping_ = reinterpret_cast<intptr_t>(mapping);
  data_ = static_cast<const uint8_t*>(view) + lead;
}

void FileContent::Unmap() noexcept {
  // Both calls fail only for a view or handle that is not open; nothing is
  // left to report to.
  if (view_ != nullptr) (void)::UnmapViewOfFile(view_);
  if (mapping_ != 0) (void)::CloseHandle(reinterpret_cast<HANDLE>(mapping_));
  view_ = nullptr;
  mapping_ = 0;
  data_ = nullptr;
}

}  // namespace vestrak::platform
