#include "platform/file_content.h"

namespace vestrak::platform {

FileContent::FileContent(const File& file, size_t size) : size_(size) {
  if (size >= kSmallestMappedFile) Map(file);
  if (view_ != nullptr) {
    data_ = static_cast<const uint8_t*>(view_);
    return;
  }
  // Not zero-filled: every byte kept is read from the file.
  copy_.reset(new uint8_t[size]);
  size_ = file.ReadAt(0, copy_.get(), size);
  data_ = copy_.get();
}

FileContent::~FileContent() { Unmap(); }

}  // namespace vestrak::platform
