// The content of an open file, or of a stretch of it, as read-only memory, for
// readers that take it at once: a mapping of the file where the system allows it, which
// spares copying the data and faulting in a buffer for it, else a copy read into
// memory.
//
// A mapping shows the file as it is, not as it was: another program that cuts
// the file short while it is mapped can end this process (SIGBUS on POSIX, an
// in-page error on Windows). Tools that read files they do not own take the
// same risk for the same gain.
#ifndef VESTRAK_PLATFORM_FILE_CONTENT_H_
#define VESTRAK_PLATFORM_FILE_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace vestrak::platform {

class FileContent {
 public:
  // The first `size` bytes of file, which holds at least that many (the caller
  // looked at its size). Small files are read, larger ones mapped; a file that
  // cannot be mapped is read. Raises File's read errors ("read: <path>: ...");
  // a file that shrank meanwhile gives what is left.
  FileContent(const File& file, size_t size) : FileContent(file, 0, size) {}
  // The same for the size bytes from offset on.
  FileContent(const File& file, uint64_t offset, size_t size);
  ~FileContent();
  FileContent(const FileContent&) = delete;
  FileContent& operator=(const FileContent&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool mapped() const { return view_ != nullptr; }

 private:
  // Maps the size_ bytes from offset into view_ (and, on Windows, mapping_)
  // and points data_ at them; leaves view_ null when the system refuses.
  void Map(const File& file, uint64_t offset);
  void Unmap() noexcept;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* view_ = nullptr;
  size_t view_size_ = 0;  // from the mapping's aligned start
  intptr_t mapping_ = 0;  // the mapping object's handle on Windows
  std::unique_ptr<uint8_t[]> copy_;
};

// Files below this size are read: a mapping costs more system calls than a
// small read saves.
inline constexpr size_t kSmallestMappedFile = size_t{64} << 10;

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FILE_CONTENT_H_
