#include "formats/big_directory.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace vestrak {

namespace {

constexpr size_t kDirectoryBufferSize = 64 * 1024;

// Sequential reads from a stream through one buffer, so a directory of many
// thousand names costs a few system calls instead of one per byte.
class BufferedReader {
 public:
  // Reads stop at expected bytes from the start while that many are still to
  // come (at most a buffer at a time), so a directory costs little more than its
  // own length; past it (a wrong expectation) reads take small steps.
  BufferedReader(Stream& stream, uint64_t expected)
      : stream_(stream), buffer_(kDirectoryBufferSize), expected_(expected) {}

  // Copies n bytes; false when the stream ends first.
  bool ReadBytes(uint8_t* out, size_t n) {
    while (n > 0) {
      if (next_ == end_ && !Refill()) return false;
      size_t chunk = std::min(n, end_ - next_);
      std::memcpy(out, buffer_.data() + next_, chunk);
      next_ += chunk;
      consumed_ += chunk;
      out += chunk;
      n -= chunk;
    }
    return true;
  }

  // Appends bytes up to the next 0 byte, which is consumed but not appended;
  // false when the stream ends first.
  bool ReadUntilZero(std::string* out) {
    for (;;) {
      if (next_ == end_ && !Refill()) return false;
      const uint8_t* start = buffer_.data() + next_;
      const void* zero = std::memchr(start, 0, end_ - next_);
      size_t chunk = zero ? static_cast<const uint8_t*>(zero) - start : end_ - next_;
      out->append(reinterpret_cast<const char*>(start), chunk);
      next_ += chunk;
      consumed_ += chunk;
      if (zero) {
        ++next_;
        ++consumed_;
        return true;
      }
    }
  }

  uint64_t consumed() const { return consumed_; }

 private:
  bool Refill() {
    uint64_t to_come = expected_ > consumed_ ? expected_ - consumed_ : kSmallStep;
    size_t read_size = static_cast<size_t>(std::min<uint64_t>(to_come, buffer_.size()));
    end_ = stream_.Read(buffer_.data(), read_size);
    next_ = 0;
    return end_ > 0;
  }

  static constexpr uint64_t kSmallStep = 512;

  Stream& stream_;
  std::vector<uint8_t> buffer_;
  uint64_t expected_;
  size_t next_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;
};

}  // namespace

BigHeader BigHeader::Decode(const uint8_t* bytes) {
  BigHeader header;
  std::memcpy(header.magic, bytes, 4);
  header.archive_size = LoadLittleEndian32(bytes + 4);
  header.entry_count = static_cast<int32_t>(LoadBigEndian32(bytes + 8));
  header.header_size = static_cast<int32_t>(LoadBigEndian32(bytes + 12));
  return header;
}

void BigHeader::EncodeTo(uint8_t* bytes) const {
  std::memcpy(bytes, magic, 4);
  StoreLittleEndian32(bytes + 4, archive_size);
  StoreBigEndian32(bytes + 8, static_cast<uint32_t>(entry_count));
  StoreBigEndian32(bytes + 12, static_cast<uint32_t>(header_size));
}

bool BigHeader::HasBigMagic() const {
  return std::memcmp(magic, kBigMagicF, 4) == 0 || std::memcmp(magic, kBigMagic4, 4) == 0;
}

int64_t DirectoryLength(const std::vector<BigEntry>& entries) {
  int64_t length = kBigHeaderSize;
  for (const BigEntry& entry : entries) {
    if (entry.size != -1)
      length += kBigRecordFixedSize + static_cast<int64_t>(entry.name.size()) + 1;
  }
  return length;
}

std::vector<BigEntry> ReadDirectory(Stream& stream, int32_t count, const std::string& file_name,
                                    int64_t expected_length) {
  std::vector<BigEntry> entries;
  if (count == 0) return entries;
  uint64_t start = stream.Position();
  uint64_t size = stream.Size();
  uint64_t available = size > start ? size - start : 0;
  const auto min_record = static_cast<uint64_t>(kBigRecordFixedSize + 1);
  // A count with its top bit set, taken for "no entries", would let the next
  // write replace every entry; one the rest of the file cannot hold would have
  // the reader allocate for it. Both are refused before anything is read.
  const std::string impossible =
      file_name + ": entry count " + std::to_string(count) + " is impossible";
  const std::string restore = "; the archive is damaged: restore it from a backup";
  if (count < 0) throw Error(impossible + " (the field's top bit is set)" + restore);
  if (static_cast<uint64_t>(count) > available / min_record) {
    throw Error(impossible + ": the " + std::to_string(available) +
                " bytes after the header hold at most " + std::to_string(available / min_record) +
                " directory records of 9 bytes or more" + restore);
  }
  auto runs_past_end = [&](size_t index) {
    return Error(file_name + ": directory runs past the end of the file (entry " +
                 std::to_string(index) + " of " + std::to_string(count) + ")");
  };
  entries.reserve(static_cast<size_t>(count));
  // The header-size field usually gives the directory's length; a wrong one
  // only costs more reads. Without it, read whole buffers.
  int64_t expected = expected_length - static_cast<int64_t>(kBigHeaderSize);
  uint64_t expected_bytes = expected > 0 ? static_cast<uint64_t>(expected) : available;
  expected_bytes = std::max<uint64_t>(expected_bytes, static_cast<uint64_t>(count) * min_record);
  BufferedReader reader(stream, expected_bytes);
  uint8_t fixed[kBigRecordFixedSize];
  for (int32_t i = 0; i < count; ++i) {
    BigEntry entry;
    if (!reader.ReadBytes(fixed, sizeof fixed) || !reader.ReadUntilZero(&entry.name)) {
      throw runs_past_end(static_cast<size_t>(i));
    }
    entry.offset = static_cast<int32_t>(LoadBigEndian32(fixed));
    entry.size = static_cast<int32_t>(LoadBigEndian32(fixed + 4));
    entries.push_back(std::move(entry));
  }
  stream.Seek(start + reader.consumed());
  return entries;
}

std::vector<uint8_t> EncodeDirectory(const char (&magic)[4], uint32_t archive_size,
                                     const std::vector<BigEntry>& entries) {
  int64_t length = DirectoryLength(entries);
  auto live = std::count_if(entries.begin(), entries.end(),
                            [](const BigEntry& entry) { return entry.size != -1; });
  if (length > kMaxArchiveLength) {
    throw Error("BIG directory too large: " + std::to_string(live) + " entries, " +
                std::to_string(length) + " bytes");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  BigHeader header;
  std::memcpy(header.magic, magic, 4);
  header.archive_size = archive_size;
  header.entry_count = static_cast<int32_t>(live);
  header.header_size = static_cast<int32_t>(length);
  header.EncodeTo(bytes.data());
  uint8_t* out = bytes.data() + kBigHeaderSize;
  for (const BigEntry& entry : entries) {
    if (entry.size == -1) continue;
    StoreBigEndian32(out, static_cast<uint32_t>(entry.offset));
    StoreBigEndian32(out + 4, static_cast<uint32_t>(entry.size));
    out += kBigRecordFixedSize;
    std::memcpy(out, entry.name.data(), entry.name.size());
    out += entry.name.size();
    *out++ = 0;
  }
  return bytes;
}

}  // namespace vestrak
