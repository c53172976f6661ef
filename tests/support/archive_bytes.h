// Byte-level builders shared by the tests of several layers: BIG archives,
// fifa.fat and FSH textures written without the formats layer, and independent
// readers that check what the program wrote.
#ifndef VESTRAK_TESTS_SUPPORT_ARCHIVE_BYTES_H_
#define VESTRAK_TESTS_SUPPORT_ARCHIVE_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_bytes.h"

namespace vestrak::testing {

struct BigFile {
  std::string name;
  Bytes data;
};

struct FatRecord {
  uint64_t hash = 0;
  int32_t index = 0;
  uint32_t size = 0;
  uint8_t archive = 0;
  uint8_t compression = 0;
};
struct FatImage {
  std::vector<std::string> names;
  std::vector<FatRecord> records;
};
// MakeBig: a BIG archive laid out as this system writes it (header area and every
// entry at multiples of 256, zero padding). ParseBig: the entries of a BIG archive,
// failing the test when a record or an entry lies outside the bytes.
// MakeFat / ParseFat: fifa.fat bytes (record size 20) and back.
// MakeFsh: an FSH texture of one image whose text record (reached through one
// 0x7D block, then a 0x70 block) holds "abc,def," + hash; fsh_hash reads it back.
namespace detail {

inline void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBe32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t GetLe32(const Bytes& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in.at(at + i);
  return v;
}
inline uint32_t GetBe32(const Bytes& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | in.at(at + i);
  return v;
}
inline size_t Align256(size_t n) { return (n + 255) / 256 * 256; }

}  // namespace detail

inline Bytes MakeBig(const std::vector<BigFile>& files, const char* magic = "BIGF") {
  size_t directory = 16;
  for (const BigFile& f : files) directory += 9 + f.name.size();
  size_t offset = detail::Align256(directory);
  Bytes out(magic, magic + 4);
  detail::PutLe32(out, 0);  // archive size, set below
  detail::PutBe32(out, static_cast<uint32_t>(files.size()));
  detail::PutBe32(out, static_cast<uint32_t>(directory));
  std::vector<size_t> offsets;
  for (const BigFile& f : files) {
    offsets.push_back(offset);
    detail::PutBe32(out, static_cast<uint32_t>(offset));
    detail::PutBe32(out, static_cast<uint32_t>(f.data.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
    offset += detail::Align256(f.data.size());
  }
  out.resize(detail::Align256(directory), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(offsets[i], 0);
    out.insert(out.end(), files[i].data.begin(), files[i].data.end());
    out.resize(detail::Align256(out.size()), 0);
  }
  uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 4, &size, 4);  // little-endian host
  return out;
}

inline std::vector<BigFile> ParseBig(const Bytes& big) {
  std::vector<BigFile> files;
  EXPECT_GE(big.size(), 16u);
  if (big.size() < 16) return files;
  uint32_t count = detail::GetBe32(big, 8);
  size_t at = 16;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = detail::GetBe32(big, at);
    uint32_t size = detail::GetBe32(big, at + 4);
    at += 8;
    size_t end = at;
    while (end < big.size() && big[end] != 0) ++end;
    EXPECT_LT(end, big.size()) << "name " << i << " runs past the end";
    if (end >= big.size() || offset + static_cast<uint64_t>(size) > big.size()) {
      ADD_FAILURE() << "entry " << i << " outside the archive";
      return files;
    }
    files.push_back({std::string(big.begin() + at, big.begin() + end),
                     Bytes(big.begin() + offset, big.begin() + offset + size)});
    at = end + 1;
  }
  return files;
}

inline FatImage DefaultFatNames(int archive_count) {
  FatImage fat;
  for (int i = 0; i < archive_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zdata_%.2d.big", i);
    fat.names.push_back(name);
  }
  return fat;
}

inline Bytes MakeFat(const FatImage& fat) {
  Bytes out = ToBytes("BFAT");
  detail::PutLe32(out, 0);
  detail::PutLe32(out, static_cast<uint32_t>(fat.names.size()));
  for (const std::string& name : fat.names) {
    Bytes slot(16, 0);
    std::memcpy(slot.data(), name.data(), std::min<size_t>(16, name.size()));
    out.insert(out.end(), slot.begin(), slot.end());
  }
  detail::PutLe32(out, 0xFFFFFFFFu);
  detail::PutLe32(out, 20);
  detail::PutLe32(out, static_cast<uint32_t>(fat.records.size()));
  for (const FatRecord& r : fat.records) {
    detail::PutLe32(out, static_cast<uint32_t>(r.hash));
    detail::PutLe32(out, static_cast<uint32_t>(r.hash >> 32));
    detail::PutLe32(out, static_cast<uint32_t>(r.index));
    detail::PutLe32(out, r.size);
    out.push_back(r.archive);
    out.push_back(r.compression);
    out.push_back(0);
    out.push_back(0);
  }
  detail::PutLe32(out, 0xFFFFFFFFu);
  return out;
}

inline FatImage ParseFat(const Bytes& fat) {
  FatImage image;
  EXPECT_EQ(std::string(fat.begin(), fat.begin() + 4), "BFAT");
  uint32_t count = detail::GetLe32(fat, 8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i, at += 16) {
    std::string name(fat.begin() + at, fat.begin() + at + 16);
    image.names.push_back(name.substr(0, name.find('\0')));
  }
  uint32_t record_size = detail::GetLe32(fat, at + 4);
  uint32_t records = detail::GetLe32(fat, at + 8);
  EXPECT_EQ(record_size, 20u);
  at += 12;
  for (uint32_t i = 0; i < records; ++i, at += record_size) {
    FatRecord r;
    r.hash = detail::GetLe32(fat, at) | (static_cast<uint64_t>(detail::GetLe32(fat, at + 4)) << 32);
    r.index = static_cast<int32_t>(detail::GetLe32(fat, at + 8));
    r.size = detail::GetLe32(fat, at + 12);
    r.archive = fat.at(at + 16);
    r.compression = fat.at(at + 17);
    image.records.push_back(r);
  }
  EXPECT_EQ(fat.size(), at + 4) << "trailing marker";
  return image;
}

inline Bytes MakeFsh(const std::string& hash, uint8_t fill = 0x11) {
  Bytes out = ToBytes("SHPI");
  detail::PutLe32(out, 155);
  detail::PutLe32(out, 1);
  out.insert(out.end(), {'G', 'I', 'M', 'X'});
  out.insert(out.end(), {'i', 'm', 'g', '0'});
  detail::PutLe32(out, 24);
  detail::PutLe32(out, 0x7D | (16u << 8));  // pixel block, next block 16 bytes on
  out.insert(out.end(), 12, fill);
  detail::PutLe32(out, 0x70);  // the text block: its header is read as the count 112
  std::string text = "abc,def," + hash;
  out.insert(out.end(), text.begin(), text.end());
  out.resize(155, 0);
  return out;
}

inline std::string FshHash(const Bytes& fsh) {
  const uint32_t count = detail::GetLe32(fsh, 40);  // N, then N - 1 bytes of text
  if (count < 1 || 44 + count - 1 > fsh.size()) return "<bad record>";
  std::string text(fsh.begin() + 44, fsh.begin() + 44 + count - 1);
  text = text.substr(0, text.find('\0'));
  return text.substr(text.rfind(',') + 1);
}

// The name hash of fifa.fat, written from its definition as an independent check.
inline uint64_t TestNameHash(std::string_view name) {
  uint32_t low = 0x47B8A2;
  for (unsigned char c : name) low = (low + c) * 33u;
  uint32_t high = 226 + (name.size() % 8) * 64;
  uint32_t m = 97;
  for (size_t i = 1; i <= name.size(); ++i) {
    high += static_cast<unsigned char>(name[name.size() - i]) * m;
    if (i > 1) {
      m += 32;
      if (m >= 256) m -= 256;
    }
    high %= 256;
  }
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_ARCHIVE_BYTES_H_
