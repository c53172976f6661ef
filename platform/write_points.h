// The one seam through which every change the program makes to a disk passes.
// The platform layer calls BeforeDiskChange right before each system call that
// creates, writes, flushes, truncates, renames or removes a file, changes its
// attributes, or makes or removes a folder, and AfterDiskChange right after the
// call returns (whatever it returned).
//
// In the shipped program both do nothing (write_points.cc). A test build links
// write_points_faults.cc in their place: it counts the calls and makes a chosen
// one fail, or stops the process right after it, so a test can interrupt a run
// at every point where the disk changes (see that file for how it is told).
#ifndef VESTRAK_PLATFORM_WRITE_POINTS_H_
#define VESTRAK_PLATFORM_WRITE_POINTS_H_

#include <string_view>

namespace vestrak::platform {

enum class DiskChange {
  kCreate,      // a file created (or opened for writing, created when missing)
  kWrite,       // data written into a file, or copied into it by the system
  kFlush,       // written data flushed (or its write-back started)
  kTruncate,    // a file's size set or its space allocated
  kRename,      // a file renamed, over another or not
  kRemove,      // a file deleted
  kAttributes,  // permissions, owner, times or the read-only attribute set
  kMakeFolder,
  kRemoveFolder,
};

// Returns 0 to let the call go ahead. Anything else is an error number (EIO,
// ENOSPC of <cerrno>) with which the caller fails the call without making it,
// through its usual error path, as if the system had refused it.
int BeforeDiskChange(DiskChange kind, std::string_view path);
// Leaves errno (and the Windows last error) as the call left them.
void AfterDiskChange();

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_WRITE_POINTS_H_
