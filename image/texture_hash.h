// Hash texts of FSH textures. Each image of an FSH file carries a text record
// (fsh_file.h describes the layout) whose last field is the hash text.
// FshTexture finds these records through fsh_file.h's reader, reads their hash
// texts and writes a new hash text into them, in place in a stream.
#ifndef VESTRAK_IMAGE_TEXTURE_HASH_H_
#define VESTRAK_IMAGE_TEXTURE_HASH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "image/fsh_file.h"

namespace vestrak {

// A new random hash text: "0x" and 8 lower-case hexadecimal digits. Draws four
// numbers from the platform's generator, which the caller seeds once per run.
std::string NewHashText();

// Serves one FSH file: ReadHashes once, then optionally StampHash.
//
// Untrusted data: every read of the block walk and of a text record is checked
// against the end of the data. An image whose walk or record runs past it, whose
// count N is 0, or whose record is longer than kMaxTextRecord yields no hash text,
// has text_positions() -1 and is left alone by StampHash. directory() elements that lie
// past the end of the data are not read, so directory() and text_positions() may be
// shorter than header().count (a count of 2^31 or more reads none).
class FshTexture {
 public:
  // Longest text record (N - 1) taken as a text; real records are a few dozen bytes.
  static constexpr uint32_t kMaxTextRecord = 1 << 20;

  FshTexture() = default;
  FshTexture(const FshTexture&) = delete;
  FshTexture& operator=(const FshTexture&) = delete;

  // Reads the FSH data at stream's position (a compressed FSH through a private
  // decompressed copy) and fills header(), directory(), text_positions(), hashes()
  // and hash_texts(). The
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
  // Per directory element; "" = no record or no field in it.
  const std::vector<std::string>& hash_texts() const { return hash_texts_; }
  // Per directory element; -1 = no usable record.
  const std::vector<int64_t>& text_positions() const { return text_positions_; }

 private:
  FshHeader header_{};
  std::vector<FshDirectoryEntry> directory_;
  std::vector<std::string> hashes_;
  std::vector<std::string> hash_texts_;
  uint64_t start_position_ = 0;
  std::vector<int64_t> text_positions_;

  // Reads the 4 bytes at position if they lie inside the data.
  bool ReadWord(uint64_t position, uint8_t (&word)[4]);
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

#endif  // VESTRAK_IMAGE_TEXTURE_HASH_H_
