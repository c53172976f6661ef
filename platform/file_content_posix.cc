#include <sys/mman.h>

#include "platform/file_content.h"

namespace vestrak::platform {

void FileContent::Map(const File& file) {
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  // The whole file is read anyway: its pages are mapped in one call instead of
  // one fault at a time.
  flags |= MAP_POPULATE;
#endif
  void* view = ::mmap(nullptr, size_, PROT_READ, flags, static_cast<int>(file.handle()), 0);
  if (view == MAP_FAILED) return;  // read instead
  view_ = view;
  // Pages past the end of a file that shrank since its size was taken would
  // fault; such a file is read.
  if (file.Size() < size_) Unmap();
}

void FileContent::Unmap() noexcept {
  // munmap fails only for a range that is not mapped.
  if (view_ != nullptr) (void)::munmap(view_, size_);
  view_ = nullptr;
}

}  // namespace vestrak::platform
