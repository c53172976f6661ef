#include "platform/file_content.h"
#include "platform/support_win32.h"

namespace vestrak::platform {

void FileContent::Map(const File& file) {
  HANDLE mapping = ::CreateFileMappingA(reinterpret_cast<HANDLE>(file.handle()), nullptr,
                                        PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return;  // read instead
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size_);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return;
  }
  view_ = view;
  mapping_ = reinterpret_cast<intptr_t>(mapping);
}

void FileContent::Unmap() noexcept {
  // Both calls fail only for a view or handle that is not open; nothing is
  // left to report to.
  if (view_ != nullptr) (void)::UnmapViewOfFile(view_);
  if (mapping_ != 0) (void)::CloseHandle(reinterpret_cast<HANDLE>(mapping_));
  view_ = nullptr;
  mapping_ = 0;
}

}  // namespace vestrak::platform
