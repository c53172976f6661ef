// The lock that runs on one file system take on a lock file beside its
// fifa.fat, held from mount to the end of the run: shared by runs that only read
// (and dry runs), exclusive for a run that changes the file system, so that a
// second run is stopped before it reads anything a changing run may be
// rewriting. The system releases the lock when the holder closes it or dies, so
// a killed run never leaves a blocker behind; the file itself stays, empty (a
// lock file removed again could be taken by two runs at once, each on its own
// file under the same name). POSIX: flock; Windows: LockFileEx, on a handle
// that lets no one delete or rename the file while it is held.
#ifndef VESTRAK_PLATFORM_FS_LOCK_H_
#define VESTRAK_PLATFORM_FS_LOCK_H_

#include <cstdint>
#include <memory>
#include <string>

namespace vestrak::platform {

enum class LockMode { kShared, kExclusive };

class FsLock {
 public:
  // Takes the lock of the file at path in mode, without waiting. kExclusive
  // creates the file when it is missing; kShared never writes anything. Returns
  // null when there is no file to lock: a missing one for kShared (no run has
  // changed the file system since it was made), or one that cannot be made in
  // a folder that refuses new files for kExclusive (nothing can be changed
  // there). Raises vestrak::Error "lock: <path>: file is in use" when another
  // holder's lock stands in the way, "lock: <path>: <system text>" on other
  // failures.
  static std::unique_ptr<FsLock> Take(const std::string& path, LockMode mode);
  ~FsLock();
  FsLock(const FsLock&) = delete;
  FsLock& operator=(const FsLock&) = delete;

 private:
  explicit FsLock(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FS_LOCK_H_
