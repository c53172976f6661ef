// CompressFile and DecompressFile in two steps, for jobs over many files that
// compute on several threads but must write in order: the new content of a file,
// computed without writing anything (safe on any thread), then the write.
#ifndef VESTRAK_FORMATS_COMPRESSED_FILE_CONTENT_H_
#define VESTRAK_FORMATS_COMPRESSED_FILE_CONTENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestrak {

// The content CompressFile or DecompressFile would write over path. Nothing when
// it would leave the file alone (missing, already in the form asked for) and
// whenever it would raise (too large, damaged, unreadable): the caller then calls
// CompressFile or DecompressFile itself, which does and says what it always does.
std::optional<std::vector<uint8_t>> CompressedFileContent(const std::string& path);
std::optional<std::vector<uint8_t>> DecompressedFileContent(const std::string& path);

// Writes content over path as those two write their result: the read-only
// attribute cleared, the file replaced atomically. Raises the platform's errors.
void WriteFileContent(const std::string& path, const std::vector<uint8_t>& content);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_COMPRESSED_FILE_CONTENT_H_
