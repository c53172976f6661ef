// A file opened through the platform, as a Stream. Files opened kExclusive are
// held the way Windows holds a handle opened without sharing: no other process
// (nor this one, through another handle) can delete the file meanwhile. On
// POSIX this is an exclusive advisory lock (flock) taken at open.
#ifndef VESTRAK_PLATFORM_FILE_H_
#define VESTRAK_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/stream.h"

namespace vestrak::platform {

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
  kCreateNew,  // must not exist yet; never follows a link (O_EXCL / CREATE_NEW)
};

enum class Share { kShared, kExclusive };

class File : public Stream {
 public:
  // Opens path; raises vestrak::Error "open: <path>: <system text>" on failure,
  // and "open: <path>: file is in use" when kExclusive cannot get its lock.
  static std::unique_ptr<File> Open(const std::string& path, OpenMode mode,
                                    Share share = Share::kShared);
  // Takes ownership of a native handle that the platform layer opened itself
  // (with access or locking that Open does not offer); for the platform's own use.
  static std::unique_ptr<File> Adopt(std::string path, intptr_t handle) {
    return std::unique_ptr<File>(new File(std::move(path), handle));
  }
  ~File() override;

  size_t Read(void* buffer, size_t n) override;
  void Write(const void* buffer, size_t n) override;
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override;
  void SetSize(uint64_t size) override;
  std::string Name() const override { return path_; }

  // Grows the file to at least size bytes with the space allocated on disk, so
  // later writes below size cannot fail for want of space. Content below the old
  // size is unchanged; on failure the file keeps its old size and this raises.
  void Reserve(uint64_t size);
  // Flushes written data to the disk.
  void Sync();
  const std::string& path() const { return path_; }
  // The native handle (a descriptor on POSIX); for the platform's own use.
  intptr_t handle() const { return handle_; }

 private:
  File(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}

  std::string path_;
  intptr_t handle_;
  uint64_t position_ = 0;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FILE_H_
