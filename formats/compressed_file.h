// Whole files in the games' compression format: detection, and compression and
// decompression in place. Files are read whole (mapped where the system allows),
// the new content is computed in this thread's output buffer and written to a
// new file beside the old one (a large decoded file while it is decoded), which
// replaces the old file in one atomic step only once it is whole, so damaged
// input or a crash never costs the user the file.
#ifndef VESTRAK_FORMATS_COMPRESSED_FILE_H_
#define VESTRAK_FORMATS_COMPRESSED_FILE_H_

#include <string>

namespace vestrak {

bool IsCompressedFile(const std::string& path);  // first two bytes 0x10 0xFB

// In place, atomically: the file is replaced (its read-only attribute cleared
// first) only once the new content is ready, so damaged input or a failure leaves
// it as it was. Missing files are left alone; CompressFile skips compressed files,
// DecompressFile skips files that are not compressed. CompressFile refuses files
// above kMaxRefPackInput ("<path>: too large to compress ..."); decoding errors
// name the path. Open, read and write failures raise the platform's errors.
void CompressFile(const std::string& path);
void DecompressFile(const std::string& path);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_COMPRESSED_FILE_H_
