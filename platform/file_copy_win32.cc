#include "platform/file_copy.h"

namespace vestrak::platform {

// Windows copies through the buffer: CopyFileEx works on whole files only, and
// the archive rewrite copies ranges between open, unshared handles.
void CopyFileRange(File& source, uint64_t source_offset, File& destination,
                   uint64_t destination_offset, uint64_t n) {
  CopyFileRangeBuffered(source, source_offset, destination, destination_offset, n);
}

// FlushFileBuffers waits for the whole file; there is no call that only starts
// the write, so Sync does all of it.
void StartWriteBack(File&, uint64_t, uint64_t) {}

void AdviseSequentialRead(File&) {}

}  // namespace vestrak::platform
