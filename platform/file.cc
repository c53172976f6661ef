// The parts of File that are the same on every platform.
#include "platform/file.h"

#include "platform/open_file_registry.h"

namespace vestrak::platform {

File::File(std::string path, intptr_t handle, FileIdentity identity, Share share, bool writable)
    : path_(std::move(path)),
      handle_(handle),
      identity_(identity),
      share_(share),
      writable_(writable) {
  RegisterOpenFile(*this);
}

size_t File::Read(void* buffer, size_t n) {
  const size_t done = ReadAt(position_, buffer, n);
  position_ += done;
  return done;
}

}  // namespace vestrak::platform
