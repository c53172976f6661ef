// Copying byte ranges between open files, and hints that make writing a large
// new file and flushing it cheaper: used when an archive is rewritten through
// its temporary file. None of these functions uses or moves the files' own
// positions (File::Position).
#ifndef VESTRAK_PLATFORM_FILE_COPY_H_
#define VESTRAK_PLATFORM_FILE_COPY_H_

#include <cstdint>

#include "platform/file.h"

namespace vestrak::platform {

// Copies n bytes from source at source_offset to destination at
// destination_offset (growing destination as needed). Inside the kernel where
// the system can (copy_file_range on Linux), else through a 1 MiB buffer; the
// bytes written are the same either way (ranges of one file that overlap are
// always copied through the buffer). Raises "<source path>: unexpected end of
// data" when source ends before n bytes, and "read: <path>: <system text>" or
// "write: <path>: <system text>" on system errors; destination may then hold
// part of the data.
void CopyFileRange(File& source, uint64_t source_offset, File& destination,
                   uint64_t destination_offset, uint64_t n);

// CopyFileRange through a 1 MiB buffer with the files' Read and Write only:
// the portable way, and the fallback where the kernel cannot copy. Same
// contract.
void CopyFileRangeBuffered(File& source, uint64_t source_offset, File& destination,
                           uint64_t destination_offset, uint64_t n);

// Starts writing the file's changed data in [offset, offset + n) to the disk
// and returns without waiting for it, so that a later File::Sync finds little
// left to do. Does nothing where the system has no such call. Raises "sync:
// <path>: <system text>" when the system reports a write error.
void StartWriteBack(File& file, uint64_t offset, uint64_t n);

// Tells the system that file will be read from start to end, so that it reads
// ahead generously. A hint only: never raises.
void AdviseSequentialRead(File& file);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_FILE_COPY_H_
