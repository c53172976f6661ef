#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_copy.h"
#include "platform/posix_support.h"

namespace vestrak::platform {

namespace {

// Bytes asked of one copy_file_range call; the kernel caps a call at a little
// under 2 GiB anyway, and smaller calls keep an interrupted copy short.
constexpr uint64_t kKernelCopyStep = uint64_t{1} << 30;

int Descriptor(const File& file) { return static_cast<int>(file.handle()); }

}  // namespace

void CopyFileRange(File& source, uint64_t source_offset, File& destination,
                   uint64_t destination_offset, uint64_t n) {
#ifdef __linux__
  loff_t from = static_cast<loff_t>(source_offset);
  loff_t to = static_cast<loff_t>(destination_offset);
  while (n > 0) {
    const size_t step = static_cast<size_t>(std::min(n, kKernelCopyStep));
    const ssize_t copied = ChangeDiskRetrying(DiskChange::kWrite, destination.path(), [&] {
      return ::copy_file_range(Descriptor(source), &from, Descriptor(destination), &to, step, 0);
    });
    // 0 is the end of the source, or a file whose size the kernel does not know
    // (some virtual and network files); an error may be a pair of files the
    // kernel cannot copy between (other file systems, old kernels, filters that
    // refuse the call) or a real failure. In every case the buffered copy below
    // settles it: it copies the rest or raises the read or write error, or the
    // end of data, with the same message as any other copy.
    if (copied <= 0) break;
    n -= static_cast<uint64_t>(copied);
  }
  source_offset = static_cast<uint64_t>(from);
  destination_offset = static_cast<uint64_t>(to);
#endif
  CopyFileRangeBuffered(source, source_offset, destination, destination_offset, n);
}

void StartWriteBack(File& file, uint64_t offset, uint64_t n) {
#ifdef __linux__
  if (n == 0) return;
  if (ChangeDiskRetrying(DiskChange::kFlush, file.path(), [&] {
        return ::sync_file_range(Descriptor(file), static_cast<off64_t>(offset),
                                 static_cast<off64_t>(n), SYNC_FILE_RANGE_WRITE);
      }) == 0) {
    return;
  }
  // Only a failed write is worth stopping for; a file system or file that does
  // not take the hint (EINVAL, ESPIPE, ENOSYS) is flushed by Sync as before.
  if (errno == EIO || errno == ENOSPC || errno == EDQUOT)
    ThrowPosixError("sync", file.path(), errno);
#else
  (void)file;
  (void)offset;
  (void)n;
#endif
}

void AdviseSequentialRead(File& file) {
#ifdef POSIX_FADV_SEQUENTIAL
  // A hint the system may ignore; its result changes nothing that follows.
  (void)::posix_fadvise(Descriptor(file), 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)file;
#endif
}

}  // namespace vestrak::platform
