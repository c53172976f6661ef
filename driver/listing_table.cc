#include "driver/listing_table.h"

#include <algorithm>
#include <cstdio>

#include "driver/byte_units.h"

namespace vestrak {

namespace {

const char* FatState(const ListingRow& row) {
  if (!row.fat) return "missing";
  return row.fat_agrees ? "ok" : "differs";
}

std::string Offset(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", offset);
  return text;
}

std::string ArchiveNumber(const ListingRow& row) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", row.archive_number.value_or(0));
  return text;
}

// The cells of one line, the name last.
std::vector<std::string> Cells(const ListingRow& row, bool file_system) {
  std::vector<std::string> cells;
  if (file_system) cells.push_back(ArchiveNumber(row));
  cells.push_back(Offset(row.offset));
  cells.push_back(HumanBytes(row.stored_size));
  cells.push_back(HumanBytes(row.size));
  cells.push_back(row.compressed ? "cpr" : "raw");
  if (file_system) cells.push_back(FatState(row));
  cells.push_back(row.name);
  return cells;
}

}  // namespace

std::vector<std::string> ListingTable(const std::vector<ListingRow>& rows, bool file_system,
                                      size_t archive_count) {
  std::vector<std::vector<std::string>> table;
  table.reserve(rows.size() + 1);
  if (file_system) {
    table.push_back({"NN", "Offset", "Stored", "Size", "Form", "fifa.fat", "Name"});
  } else {
    table.push_back({"Offset", "Stored", "Size", "Form", "Name"});
  }
  for (const ListingRow& row : rows) table.push_back(Cells(row, file_system));

  // Every column but the name is padded to its widest cell; sizes align right.
  const size_t columns = table.front().size();
  std::vector<size_t> widths(columns, 0);
  for (const auto& cells : table) {
    for (size_t c = 0; c + 1 < columns; ++c) widths[c] = std::max(widths[c], cells[c].size());
  }
  const size_t stored_column = file_system ? 2 : 1;
  std::vector<std::string> lines;
  lines.reserve(table.size() + 2);
  for (const auto& cells : table) {
    std::string line;
    for (size_t c = 0; c + 1 < columns; ++c) {
      const std::string padding(widths[c] - cells[c].size(), ' ');
      const bool right = c == stored_column || c == stored_column + 1;
      line += right ? padding + cells[c] : cells[c] + padding;
      line += "  ";
    }
    line += cells.back();
    lines.push_back(std::move(line));
  }

  uint64_t stored = 0, size = 0, differ = 0;
  for (const ListingRow& row : rows) {
    stored += row.stored_size;
    size += row.size;
    if (!row.fat_agrees) ++differ;
  }
  std::string total = GroupedNumber(rows.size()) + (rows.size() == 1 ? " entry" : " entries") +
                      " in " + GroupedNumber(archive_count) +
                      (archive_count == 1 ? " archive: " : " archives: ") + HumanBytes(stored) +
                      " stored, " + HumanBytes(size) + " decompressed";
  if (file_system) total += ", " + GroupedNumber(differ) + " not as fifa.fat records them";
  lines.push_back("");
  lines.push_back(total);
  return lines;
}

}  // namespace vestrak
