/*
 * EntryRow fills one row from an entry and its ReadEntryInfo result; AppendArchiveRows tags such
 * rows with the archive's number and name. FileSystemRows runs AppendArchiveRows for each open
 * slot, then attaches each name's fifa.fat record and the agreement test.
 */
#include "engine/listing/listing_rows.h"

namespace vestrak {

namespace {

ListingRow EntryRow(const BigArchive& big, int index) {
  const BigEntry& entry = big.entries()[index];
  const FatRecord measured = ReadEntryInfo(big, index);
  ListingRow row;
  row.name = entry.name;
  // Offset and stored size are narrowed to 32 bits.
  row.offset = static_cast<uint32_t>(entry.offset);
  row.stored_size = static_cast<uint32_t>(entry.size);
  row.size = measured.unpacked_size;
  row.compressed = measured.compression == 1;
  return row;
}

}  // namespace

void AppendArchiveRows(const BigArchive& big, std::optional<int> archive_number,
                       const std::string& archive_name, std::vector<ListingRow>& rows) {
  rows.reserve(rows.size() + big.entries().size());
  for (int index = 0; index < big.entry_count(); ++index) {
    ListingRow row = EntryRow(big, index);
    row.archive_number = archive_number;
    row.archive_name = archive_name;
    rows.push_back(std::move(row));
  }
}

std::vector<ListingRow> FileSystemRows(const std::vector<std::unique_ptr<BigArchive>>& archives,
                                       const FatIndex& fat) {
  std::vector<ListingRow> rows;
  const std::vector<std::string>& names = fat.archive_names();
  for (size_t slot = 0; slot < archives.size(); ++slot) {
    if (!archives[slot]) continue;
    // A slot past the end of fat's archive names gets an empty name.
    const std::string name = slot < names.size() ? names[slot] : std::string();
    // first marks where this archive's rows begin, so only they are checked against fat.
    const size_t first = rows.size();
    AppendArchiveRows(*archives[slot], static_cast<int>(slot), name, rows);
    for (size_t i = first; i < rows.size(); ++i) {
      ListingRow& row = rows[i];
      const int found = fat.Lookup(row.name);
      // No record leaves fat empty and fat_agrees false.
      if (found < 0) continue;
      const FatRecord& record = fat.records()[static_cast<size_t>(found)];
      row.fat = ListedFatRecord{record.hash, record.archive, record.entry_index,
                                record.unpacked_size, record.compression == 1};
      // Example: a record of 500 compressed against an entry of 500 raw gives false.
      row.fat_agrees = record.unpacked_size == row.size && row.fat->compressed == row.compressed;
    }
  }
  return rows;
}

}  // namespace vestrak
