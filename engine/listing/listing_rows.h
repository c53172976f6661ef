// The rows of a detailed listing (--list): one per archive entry, in the order
// of the archives and of their directories, with what the archive says about
// the entry and, for a file system, what fifa.fat records for it. Built from
// archives that are already open; reads at most five bytes of each entry.
#ifndef VESTRAK_ENGINE_LISTING_LISTING_ROWS_H_
#define VESTRAK_ENGINE_LISTING_LISTING_ROWS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/big_archive.h"
#include "formats/fat_index.h"

namespace vestrak {

// A fifa.fat record as a listing shows it.
struct ListedFatRecord {
  uint64_t hash = 0;
  int32_t archive = 0;      // the archive slot the record names
  int32_t entry_index = 0;  // the entry it names in that archive
  uint32_t size = 0;        // the recorded size (the game pattern's value where one applies)
  bool compressed = false;  // the recorded compressed state
};

struct ListingRow {
  std::optional<int> archive_number;  // the zdata_NN slot; none for a lone BIG archive
  std::string archive_name;           // as fifa.fat names it, or the BIG file's name
  std::string name;                   // the entry's name, bytes as stored
  uint32_t offset = 0;
  uint32_t stored_size = 0;
  uint32_t size = 0;  // decompressed size: the compressed header's value, else stored_size
  bool compressed = false;
  // File system only (archive_number set): the first record with the name's
  // hash (absent when none), and whether it agrees with the entry on size and
  // compressed state, the test "-ld" makes (false when there is no record).
  std::optional<ListedFatRecord> fat;
  bool fat_agrees = false;
};

// Rows for every entry of big, archive_name as given.
void AppendArchiveRows(const BigArchive& big, std::optional<int> archive_number,
                       const std::string& archive_name, std::vector<ListingRow>& rows);

// Rows for every entry of the open archives of a file system: archives[slot]
// (null where missing), named by fat.archive_names(), checked against fat.
std::vector<ListingRow> FileSystemRows(const std::vector<std::unique_ptr<BigArchive>>& archives,
                                       const FatIndex& fat);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_LISTING_LISTING_ROWS_H_
