// A file opened through the platform, as a Stream. Files opened kExclusive are
// held the way Windows holds a handle opened without sharing: no other process
// (nor this one, through another handle) can delete the file meanwhile. On
// POSIX this is an exclusive advisory lock (flock) taken at open.
//
// Every open File is known by its identity (see open_file_registry.h), so an
// output can be told apart from the files a run reads whatever name reaches it.
#ifndef VESTRAK_PLATFORM_FILE_H_
#define VESTRAK_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/stream.h"

namespace vestrak::platform {

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
  kCreateNew,  // must not exist yet; never follows a link (O_EXCL / CREATE_NEW)
  // An output: created, or the existing file opened for writing WITHOUT being
  // truncated, so the caller can look at what it opened (Identity) before it
  // changes anything (MakeWritable, SetSize(0)). A symbolic link as the last
  // component is never followed, dangling or not: it is refused ("is a symbolic
  // link, not followed"), and so is anything but a regular file ("not a regular
  // file"). An existing read-only file opened kShared is opened all the same,
  // without write access until MakeWritable.
  kOutput,
};

enum class Share { kShared, kExclusive };

// Which file a name reaches, whatever the name: the device and inode on POSIX,
// the volume serial number and file index on Windows. Two open files, or two
// paths, have equal identities exactly when they are the same file. (On ReFS
// the 64-bit file index Windows reports may not be unique; NTFS and FAT give
// stable, unique ones while the file exists.)
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that opening path would reach (links followed), or
// nothing when there is none (missing, not reachable). Never raises.
std::optional<FileIdentity> IdentityOf(const std::string& path);

class File : public Stream {
 public:
  // Opens path; raises vestrak::Error "open: <path>: <system text>" on failure,
  // and "open: <path>: file is in use" when kExclusive cannot get its lock.
  static std::unique_ptr<File> Open(const std::string& path, OpenMode mode,
                                    Share share = Share::kShared);
  // Takes ownership of a native handle that the platform layer opened itself,
  // for reading and writing and held exclusively (with access or locking that
  // Open does not offer); for the platform's own use. Raises, closing the
  // handle, when the file's identity cannot be read.
  static std::unique_ptr<File> Adopt(std::string path, intptr_t handle);
  ~File() override;

  size_t Read(void* buffer, size_t n) override;
  size_t ReadAt(uint64_t position, void* buffer, size_t n) const override;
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
  // Asks the system to start writing these written bytes to the disk without
  // waiting for it, so that a later Sync has less left to wait for. A hint:
  // nothing where the system has no such call, and its failures are Sync's.
  void StartWriteback(uint64_t offset, uint64_t size) const noexcept;
  // Flushes written data and what reading it back needs (its length), but not
  // times: cheaper than Sync for a file overwritten in place.
  void SyncData();
  // The identity of the open file; fixed for the life of this object.
  const FileIdentity& Identity() const { return identity_; }
  // Clears the read-only attribute of the open file itself (never through its
  // name, so never through a link) and makes sure this object can write. A file
  // opened without write access is opened again by name, without following a
  // link, and raises "open: <path>: the file changed while it was being opened"
  // when the name no longer reaches the same file; a kExclusive one raises
  // "open: <path>: file is read-only" instead (its second handle would be refused).
  void MakeWritable();
  const std::string& path() const { return path_; }
  // The native handle (a descriptor on POSIX); for the platform's own use.
  intptr_t handle() const { return handle_; }

 private:
  File(std::string path, intptr_t handle, FileIdentity identity, Share share, bool writable);

  std::string path_;
  intptr_t handle_;
  FileIdentity identity_;
  Share share_;
  bool writable_;  // opened with write access
  uint64_t position_ = 0;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FILE_H_
