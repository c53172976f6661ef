#include <sys/mman.h>
#include <unistd.h>

#include "platform/file_content.h"

namespace vestrak::platform {

void FileContent::Map(const File& file, uint64_t offset) {
  // A mapping starts on a page boundary.
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t start = offset - offset % page;
  const size_t lead = static_cast<size_t>(offset - start);
  view_size_ = lead + size_;
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  // The whole file is read anyway: its pages are mapped in one call instead of
  // one fault at a time.
  flags |= MAP_POPULATE;
#endif
  void* view = ::mmap(nullptr, view_size_, PROT_READ, flags, static_cast<int>(file.handle()),
                      static_cast<off_t>(start));
  if (view == MAP_FAILED) return;  // read instead
  view_ = view;
  data_ = static_cast<const uint8_t*>(view) + lead;
  // Pages past the end of a file that shrank since its size was taken would
  // fault; such a file is read.
  if (file.Size() < offset + size_) Unmap();
}

void FileContent::Unmap() noexcept {
  // munmap fails only for a range that is not mapped.
  if (view_ != nullptr) (void)::munmap(view_, view_size_);
  view_ = nullptr;
  data_ = nullptr;
}

}  // namespace vestrak::platform
