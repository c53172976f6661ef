#include "platform/file_content.h"

namespace vestrak::platform {

FileContent::FileContent(const File& file, uint64_t offset, size_t size) : size_(size) {
  if (size >= kSmallestMappedFile) Map(file, offset);
  if (view_ != nullptr) return;
  // Not zero-filled: every byte kept is read from the file.
  copy_.reset(new uint8_t[size]);
  size_ = file.ReadAt(offset, copy_.get(), size);
  data_ = copy_.get();
}

FileContent::~FileContent() { Unmap(); }

}  // namespace vestrak::platform
