// Byte streams: the files and memory buffers that archives, task data, the codec
// and the texture reader share. A stream has a position, a size, and can be
// read, written, resized. Errors raise vestrak::Error naming the stream.
#ifndef VESTRAK_BASE_STREAM_H_
#define VESTRAK_BASE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestrak {

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  // Reads up to n bytes at the position and advances it; fewer only at the end.
  virtual size_t Read(void* buffer, size_t n) = 0;
  // Reads up to n bytes at position, leaving the stream's position alone; fewer
  // only at the end.
  virtual size_t ReadAt(uint64_t position, void* buffer, size_t n) const = 0;
  // Writes all n bytes at the position (growing the stream) or raises.
  virtual void Write(const void* buffer, size_t n) = 0;
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
  virtual uint64_t Size() const = 0;
  // Sets the size; the position is left alone.
  virtual void SetSize(uint64_t size) = 0;
  // The name used in messages: a file's path, or a description.
  virtual std::string Name() const = 0;

  // Reads exactly n bytes or raises "<name>: unexpected end of data".
  void ReadExact(void* buffer, size_t n);
  // Reads everything from position 0 to the end; leaves the position at the end.
  std::vector<uint8_t> ReadAll();
  // Writes n zero bytes.
  void WriteZeros(uint64_t n);
};

// Copies n bytes from the source's position to the destination's position,
// through a 1 MiB buffer; raises when the source ends first.
void CopyStream(Stream& source, Stream& destination, uint64_t n);

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t n) override;
  size_t ReadAt(uint64_t position, void* buffer, size_t n) const override;
  void Write(const void* buffer, size_t n) override;
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override { return data_.size(); }
  void SetSize(uint64_t size) override { data_.resize(size); }
  std::string Name() const override { return "memory stream"; }

  std::vector<uint8_t>& data() { return data_; }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  uint64_t position_ = 0;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_STREAM_H_
