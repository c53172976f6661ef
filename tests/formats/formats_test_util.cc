/*
 * Helpers shared by the format tests: file existence and permission changes, listing of temporary
 * files, building and parsing BIG directory images, and a ReportLog that captures messages.
 * RawDirectory and ParseBig share one layout: a 4-byte magic, a little-endian size field,
 * big-endian record count and directory length at offsets 8 and 12, then per record a big-endian
 * offset and size followed by a NUL-terminated name. Parse problems are reported with ADD_FAILURE
 * and return whatever was parsed so far, rather than throwing.
 */
#include "formats_test_util.h"

#include <filesystem>

namespace vestrak::formats_test {

namespace fs = std::filesystem;

bool Exists(const std::string& path) { return fs::exists(path); }

void SetWritable(const std::string& path, bool writable) {
  // Changes only the owner write bit, leaving other permissions as they are.
  fs::permissions(path, fs::perms::owner_write,
                  writable ? fs::perm_options::add : fs::perm_options::remove);
}

std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir)) {
    std::string name = item.path().filename().string();
    // Temporary files are those whose name begins with '~'.
    if (name.rfind('~', 0) == 0) names.push_back(name);
  }
  return names;
}

namespace {

void PutBigEndian(Bytes& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 24);
  out[at + 1] = static_cast<uint8_t>(value >> 16);
  out[at + 2] = static_cast<uint8_t>(value >> 8);
  out[at + 3] = static_cast<uint8_t>(value);
}

uint32_t GetBigEndian(const Bytes& in, size_t at) {
  return (uint32_t{in[at]} << 24) | (uint32_t{in[at + 1]} << 16) | (uint32_t{in[at + 2]} << 8) |
         in[at + 3];
}

}  // namespace

Bytes RawDirectory(const std::vector<RawRecord>& records, const char* magic, uint32_t size_field) {
  size_t length = 16;
  // Each record takes 8 bytes of offset and size plus its name and a NUL; one record named "ab"
  // gives 16 + 11 = 27 bytes.
  for (const RawRecord& record : records) length += 9 + record.name.size();
  Bytes out(length, 0);
  std::copy(magic, magic + 4, out.begin());
  // The size field is little-endian, unlike every other number in the directory.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size_field >> (8 * i));
  PutBigEndian(out, 8, static_cast<uint32_t>(records.size()));
  PutBigEndian(out, 12, static_cast<uint32_t>(length));
  size_t at = 16;
  for (const RawRecord& record : records) {
    PutBigEndian(out, at, record.offset);
    PutBigEndian(out, at + 4, record.size);
    // The NUL after each name is already present because out starts zero-filled.
    std::copy(record.name.begin(), record.name.end(), out.begin() + static_cast<long>(at + 8));
    at += 9 + record.name.size();
  }
  return out;
}

void Place(Bytes& image, size_t offset, const Bytes& data) {
  // Grows the image with zeros when the data would end past it.
  if (image.size() < offset + data.size()) image.resize(offset + data.size(), 0);
  std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(offset));
}

ParsedBig ParseBig(const Bytes& image) {
  ParsedBig parsed;
  if (image.size() < 16) {
    ADD_FAILURE() << "BIG image of " << image.size() << " bytes";
    return parsed;
  }
  parsed.magic.assign(image.begin(), image.begin() + 4);
  parsed.size_field = uint32_t{image[4]} | (uint32_t{image[5]} << 8) | (uint32_t{image[6]} << 16) |
                      (uint32_t{image[7]} << 24);
  uint32_t count = GetBigEndian(image, 8);
  parsed.header_size = GetBigEndian(image, 12);
  size_t at = 16;
  for (uint32_t i = 0; i < count; ++i) {
    // Stops before reading offset and size beyond the end of the image.
    if (at + 8 > image.size()) {
      ADD_FAILURE() << "record " << i << " runs past the image";
      return parsed;
    }
    RawRecord record;
    record.offset = GetBigEndian(image, at);
    record.size = GetBigEndian(image, at + 4);
    at += 8;
    while (at < image.size() && image[at] != 0)
      record.name.push_back(static_cast<char>(image[at++]));
    // A name that reaches the end without a NUL is unterminated.
    if (at >= image.size()) {
      ADD_FAILURE() << "name of record " << i << " runs past the image";
      return parsed;
    }
    ++at;
    parsed.records.push_back(record);
  }
  return parsed;
}

Bytes EntryData(const Bytes& image, const RawRecord& record) {
  // Summing in 64 bits keeps a large 32-bit offset plus size from wrapping.
  if (uint64_t{record.offset} + record.size > image.size()) {
    ADD_FAILURE() << record.name << " lies outside the image";
    return {};
  }
  return Bytes(image.begin() + record.offset, image.begin() + record.offset + record.size);
}

ReportLog::ReportLog()
    : sink([this](MessageKind kind, const std::string& text) {
        lines.push_back({kind, text});
      }) {}

std::vector<std::string> ReportLog::Texts() const {
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  return texts;
}

// True when any captured text starts with the prefix.
bool ReportLog::Contains(std::string_view prefix) const {
  for (const Line& line : lines) {
    if (line.text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace vestrak::formats_test
