// Helpers of the archive-format tests: raw directories laid out by hand and an
// independent BIG parser that do not use the code under test, a report log and
// a failing stream. Fresh directories, file access and the packed archive
// builder (MakeBig) come from tests/support.
#ifndef VESTRAK_TESTS_FORMATS_FORMATS_TEST_UTIL_H_
#define VESTRAK_TESTS_FORMATS_FORMATS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/events.h"
#include "base/stream.h"
#include "support/archive_bytes.h"
#include "support/error_of.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::formats_test {

using testing::Bytes;
using testing::ErrorOf;
using testing::ReadBytes;
using testing::ToBytes;
using testing::WriteBytes;

bool Exists(const std::string& path);
// Sets or clears the owner-write bit.
void SetWritable(const std::string& path, bool writable);
// Names in dir starting with "~", the mark of every temporary file.
std::vector<std::string> TempFilesIn(const std::string& dir);

// A directory record as raw numbers, for archives laid out by hand.
struct RawRecord {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Header and directory bytes (no data): magic, the size field as given
// (little-endian), the count and a header size of 16 + the records' length.
Bytes RawDirectory(const std::vector<RawRecord>& records, const char* magic = "BIGF",
                   uint32_t size_field = 0);
// Writes data into image at offset, growing it with zeros when needed.
void Place(Bytes& image, size_t offset, const Bytes& data);

// An independent reader of header and directory; fails the test (and returns
// what it has) when a record runs past the bytes.
struct ParsedBig {
  std::string magic;
  uint32_t size_field = 0;
  uint32_t header_size = 0;
  std::vector<RawRecord> records;
};
ParsedBig ParseBig(const Bytes& image);
// The bytes of a record's data; fails the test when they lie outside image.
Bytes EntryData(const Bytes& image, const RawRecord& record);

// Collects every report sent through the sink.
struct ReportLog {
  ReportLog();
  struct Line {
    MessageKind kind;
    std::string text;
  };
  std::vector<Line> lines;
  MessageSink sink;
  std::vector<std::string> Texts() const;
  bool Contains(std::string_view prefix) const;
};

// A content stream that raises "simulated read failure" once fail_after bytes
// have been read from it: a source that becomes unreadable halfway.
class FailingStream : public MemoryStream {
 public:
  FailingStream(Bytes data, size_t fail_after) : MemoryStream(std::move(data)), left_(fail_after) {}
  size_t Read(void* buffer, size_t n) override {
    if (n > left_) throw Error("simulated read failure");
    left_ -= n;
    return MemoryStream::Read(buffer, n);
  }

 private:
  size_t left_;
};

}  // namespace vestrak::formats_test

#endif  // VESTRAK_TESTS_FORMATS_FORMATS_TEST_UTIL_H_
