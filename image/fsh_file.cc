/*
 * Turns FSH bytes into an FshFile model and back. ParseFsh reads the header and directory. Each
 * entry whose offset is in range and not shared gets the bytes up to the next distinct offset,
 * split into blocks along their links. The bytes between the directory and the first data are kept
 * as the gap. WriteFsh lays out the header, directory, gap and blocks again, with entries sorted
 * by their parsed offsets. It recomputes every link, every offset and, when it held the file's
 * size, the length field, so an unchanged model gives back its input.
 */
#include "image/fsh_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "base/byte_order.h"
#include "base/error.h"

namespace vestrak {
namespace {

// Two bytes as a little-endian 16-bit value.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The entry's blocks inside [begin, end): each link followed while it stays
// inside; the last block takes the rest of the room.
std::vector<FshBlock> SplitBlocks(const std::vector<uint8_t>& data, size_t begin, size_t end) {
  std::vector<FshBlock> blocks;
  size_t position = begin;
  while (true) {
    // Fewer than four bytes left cannot hold a header, so they form the last block; a link of 0 or
    // one past end also ends the chain, with that block taking the rest of the room. Example:
    // begin 100, end 180, a link of 48 gives [100, 148), then a link of 64 at 148 gives [148,
    // 180). Each non-zero link moves position forward, so the loop ends.
    const uint32_t next =
        end - position >= kFshBlockHeaderSize ? ReadFshBlockHeader(&data[position]).distance : 0;
    const size_t block_end = (next == 0 || next > end - position) ? end : position + next;
    blocks.push_back({{data.begin() + position, data.begin() + block_end}});
    if (block_end == end) break;
    position = block_end;
  }
  return blocks;
}

// Indexes of entries in the order their data will be written: by original
// offset, ties in directory order.
std::vector<size_t> LayoutOrder(const std::vector<FshEntry>& entries) {
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so entries with equal offsets keep their directory order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries[a].offset < entries[b].offset; });
  return order;
}

}  // namespace

bool ReadFshHeader(const uint8_t* data, size_t size, FshHeader& header) {
  if (size < kFshHeaderSize || std::memcmp(data, "SHPI", 4) != 0) return false;
  header.length = LoadLittleEndian32(data + 4);
  header.count = LoadLittleEndian32(data + 8);
  header.directory_id.assign(reinterpret_cast<const char*>(data + 12), 4);
  return true;
}

FshDirectoryEntry ReadFshDirectoryEntry(const uint8_t* record) {
  return {std::string(reinterpret_cast<const char*>(record), 4), LoadLittleEndian32(record + 4)};
}

FshBlockHeader ReadFshBlockHeader(const uint8_t* bytes) {
  // Bytes 1 to 3 as a little-endian 24-bit distance, so a link is at most 0xFFFFFF.
  return {bytes[0], bytes[1] | (bytes[2] << 8) | (uint32_t{bytes[3]} << 16)};
}

bool IsFshData(const std::vector<uint8_t>& data) {
  FshHeader header;
  return ReadFshHeader(data.data(), data.size(), header);
}

FshFile ParseFsh(const std::vector<uint8_t>& data, const std::string& label) {
  FshHeader header;
  if (!ReadFshHeader(data.data(), data.size(), header))
    throw Error(label + ": not an FSH file (no \"SHPI\" header)");
  FshFile file;
  file.length_field = header.length;
  file.length_is_size = file.length_field == data.size();
  const uint32_t count = header.count;
  file.directory_id = header.directory_id;
  // Computed in 64 bits, so a huge count such as 0xFFFFFFFF cannot wrap into a small sum that
  // passes the check.
  const uint64_t directory_end = kFshHeaderSize + uint64_t{count} * kFshDirectoryEntrySize;
  if (directory_end > data.size())
    throw Error(label + ": not an FSH file (its directory of " + std::to_string(count) +
                " entries runs past the end of the data)");

  // Ordered by offset, so the key after an entry's offset is the next larger offset, which ends
  // that entry's room.
  std::map<uint32_t, size_t> users;  // offset -> entries starting there
  for (uint32_t i = 0; i < count; ++i) {
    FshDirectoryEntry record =
        ReadFshDirectoryEntry(&data[kFshHeaderSize + size_t{i} * kFshDirectoryEntrySize]);
    FshEntry entry;
    entry.name = std::move(record.name);
    entry.offset = record.offset;
    // An offset inside the header or directory, or at or past the end, is refused; only accepted
    // offsets are counted.
    if (entry.offset < directory_end || entry.offset >= data.size())
      entry.error = "its offset " + std::to_string(entry.offset) +
                    " lies outside the data after the directory";
    else
      ++users[entry.offset];
    file.entries.push_back(std::move(entry));
  }
  size_t first = data.size();
  for (FshEntry& entry : file.entries) {
    if (!entry.error.empty()) continue;
    // The find always succeeds, because every entry without an error was counted above.
    auto it = users.find(entry.offset);
    // Every entry at a shared offset gets this error, so none of them keeps blocks.
    if (it->second > 1) {
      entry.error = "it shares its data with another entry";
      continue;
    }
    auto next = std::next(it);
    // Shared offsets stay in users, so they still bound the room of the entry before them.
    const size_t end = next == users.end() ? data.size() : next->first;
    entry.blocks = SplitBlocks(data, entry.offset, end);
    first = std::min<size_t>(first, entry.offset);
  }
  // Shared offsets count here too, so the gap stops before any data the directory points to; with
  // no accepted offset, the gap is everything after the directory.
  if (!users.empty()) first = std::min<size_t>(first, users.begin()->first);
  file.gap.assign(data.begin() + directory_end, data.begin() + first);
  return file;
}

std::vector<uint8_t> WriteFsh(const FshFile& file) {
  // Checked before anything is built, so a model with any unreadable entry is refused as a whole.
  for (const FshEntry& entry : file.entries) {
    if (entry.blocks.empty())
      throw Error("FSH entry \"" + entry.name + "\" cannot be written back: " +
                  (entry.error.empty() ? "it has no data" : entry.error));
  }
  const size_t count = file.entries.size();
  // The header and directory start zeroed and are filled in once the layout has given the offsets.
  std::vector<uint8_t> out(kFshHeaderSize + count * kFshDirectoryEntrySize);
  out.insert(out.end(), file.gap.begin(), file.gap.end());
  std::vector<uint32_t> offsets(count);
  for (size_t index : LayoutOrder(file.entries)) {
    offsets[index] = static_cast<uint32_t>(out.size());
    const std::vector<FshBlock>& blocks = file.entries[index].blocks;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const size_t start = out.size();
      out.insert(out.end(), blocks[b].bytes.begin(), blocks[b].bytes.end());
      const size_t size = blocks[b].bytes.size();
      // A block shorter than its header shares link bytes with the next one,
      // which keeps them as parsed.
      if (b + 1 < blocks.size() && size >= 4) {
        if (size > 0xFFFFFF)
          throw Error("FSH entry \"" + file.entries[index].name + "\": a block of " +
                      std::to_string(size) + " bytes cannot be linked");
        // The link becomes the block's own size, so it points at the next block's new start; the
        // last block's link bytes stay as parsed.
        out[start + 1] = static_cast<uint8_t>(size);
        out[start + 2] = static_cast<uint8_t>(size >> 8);
        out[start + 3] = static_cast<uint8_t>(size >> 16);
      }
    }
  }
  // Checked before the casts below, which would otherwise cut sizes and offsets short.
  if (out.size() > UINT32_MAX) throw Error("FSH file would be larger than 4 GiB");
  std::memcpy(out.data(), "SHPI", 4);
  StoreLittleEndian32(&out[4],
                      file.length_is_size ? static_cast<uint32_t>(out.size()) : file.length_field);
  StoreLittleEndian32(&out[8], static_cast<uint32_t>(count));
  // A directory id or name shorter than four bytes leaves the rest of its field zero.
  std::memcpy(&out[12], file.directory_id.data(), std::min<size_t>(4, file.directory_id.size()));
  for (size_t i = 0; i < count; ++i) {
    uint8_t* record = &out[kFshHeaderSize + i * kFshDirectoryEntrySize];
    std::memcpy(record, file.entries[i].name.data(),
                std::min<size_t>(4, file.entries[i].name.size()));
    StoreLittleEndian32(record + 4, offsets[i]);
  }
  return out;
}

bool ReadFshImageHeader(const FshBlock& block, FshImageHeader& header) {
  if (block.bytes.size() < kFshImageHeaderSize) return false;
  const uint8_t* p = block.bytes.data();
  header.code = p[0];
  // Bytes 1 to 3, the block link, are skipped; each field is a little-endian 16-bit value.
  header.width = Load16(p + 4);
  header.height = Load16(p + 6);
  header.centre_x = Load16(p + 8);
  header.centre_y = Load16(p + 10);
  header.position_x = Load16(p + 12);
  header.position_y = Load16(p + 14);
  return true;
}

}  // namespace vestrak
