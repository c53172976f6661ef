// Hash texts of FSH textures. Each image of an FSH file ("SHPI") carries a text
// record (a 32-bit count N, then N - 1 bytes of comma-separated text) whose last
// field is the hash text. FshTexture finds these records, reads their hash texts
// and writes a new hash text into them.
//
// FSH data (little-endian):
//   0  "SHPI"   4  length (not used)   8  image count   12  directory id (not used)
//   16 directory: per image a 4-byte tag and the 4-byte offset of its first block,
//      counted from the start of the FSH data.
// An image is a chain of blocks, each starting with a 32-bit header: low byte the
// block code, upper 24 bits the distance to the next block (0 = last).
#ifndef VESTRAK_CODECS_TEXTURE_HASH_H_
#define VESTRAK_CODECS_TEXTURE_HASH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vestrak {

// A new random hash text: "0x" and 8 lower-case hexadecimal digits. Draws four
// numbers from the platform's generator, which the caller seeds once per run.
std::string NewHashText();

struct FshHeader {
  char magic[4];  // "SHPI"
  uint32_t length;
  int32_t image_count;
  uint32_t directory_id;
};

struct FshDirectoryEntry {
  char tag[4];
  uint32_t offset;  // of the image's first block, from the start of the FSH data
};

// Serves one FSH file: ReadHashes once, then optionally StampHash.
//
// Untrusted data: every read of the block walk and of a text record is checked
// against the end of the data. An image whose walk or record runs past it, whose
// count N is 0, or whose record is longer than kMaxTextRecord yields no hash text,
// has text_positions() -1 and is left alone by StampHash. directory() elements that lie
// past the end of the data are not read, so directory() and text_positions() may be
// shorter than header().image_count (a negative count reads none).
class FshTexture {
 public:
  // Longest text record (N - 1) taken as a text; real records are a few dozen bytes.
  static constexpr uint32_t kMaxTextRecord = 1 << 20;

  FshTexture() = default;
  FshTexture(const FshTexture&) = delete;
  FshTexture& operator=(const FshTexture&) = delete;

  // Reads the FSH data at stream's position (a compressed FSH through a private
  // decompressed copy) and fills header(), directory(), text_positions() and hashes(). The
  // stream's position is the same afterwards, also when this raises. Raises
  // vestrak::Error "Not a FSH file" when the magic is not "SHPI" (or the data is
  // shorter than the 16-byte header), and the decoder's error when compressed data
  // is damaged. The stream must outlive the object's use of StampHash.
  void ReadHashes(Stream& stream);

  // Writes hash_text as the last field of every image's text record (spaces
  // removed from the whole rewritten text, fields joined with ","). Nothing happens
  // unless the last ReadHashes found "SHPI". A compressed FSH is stamped only in the
  // private copy. A rewritten text longer than the record's old text would overwrite
  // the bytes behind the record: that image is left unchanged. Returns "" when every
  // image with a text field was stamped, else the reason to report
  // ("Error hashing <file>: <reason>"). Stream errors raise.
  std::string StampHash(const std::string& hash_text);

  const FshHeader& header() const { return header_; }
  const std::vector<FshDirectoryEntry>& directory() const { return directory_; }
  // In image order; an image without text adds nothing.
  const std::vector<std::string>& hashes() const { return hashes_; }
  // Per directory element; -1 = no usable record.
  const std::vector<int64_t>& text_positions() const { return text_positions_; }

 private:
  FshHeader header_{};
  std::vector<FshDirectoryEntry> directory_;
  std::vector<std::string> hashes_;
  uint64_t start_position_ = 0;
  std::vector<int64_t> text_positions_;

  // Reads a little-endian 32-bit value at position if it lies inside the data.
  bool ReadWord(uint64_t position, uint32_t& value);
  // Reads the text record at position; false when it is unusable.
  bool ReadRecord(uint64_t position, std::string& text);
  int64_t FindTextRecord(uint32_t offset);

  Stream* stream_ = nullptr;                    // the given stream or decompressed_
  std::unique_ptr<MemoryStream> decompressed_;  // owned copy of a compressed FSH
  uint64_t base_ = 0;                           // start of the FSH data in stream_
  uint64_t end_ = 0;                            // end of the data in stream_
  bool is_fsh_ = false;
};

}  // namespace vestrak

#endif  // VESTRAK_CODECS_TEXTURE_HASH_H_
