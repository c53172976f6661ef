/*
 * Lays listing rows out as plain text lines. PlainColumns picks which ListingColumns show and
 * moves the name column to the end. ListingTable fills a grid of header and cell strings and pads
 * every column but the last to its widest cell. It then appends a blank line and a total line with
 * sums over all rows.
 */
#include "driver/listing_table.h"

#include <algorithm>

#include "driver/byte_units.h"
#include "driver/listing_columns.h"

namespace vestrak {

namespace {

// The columns the plain form shows, in table order with the name last.
std::vector<const ListingColumn*> PlainColumns(bool file_system) {
  std::vector<const ListingColumn*> shown;
  const ListingColumn* name = nullptr;
  for (const ListingColumn& column : ListingColumns()) {
    // A column is skipped when the plain form never shows it, or when it is for file systems only
    // and the rows come from a lone archive.
    if (column.plain == PlainCell::kNotShown || (column.file_system_only && !file_system)) continue;
    if (column.plain == PlainCell::kLast) {
      name = &column;
    } else {
      shown.push_back(&column);
    }
  }
  // The name column goes after all others, so it is the one left unpadded.
  if (name) shown.push_back(name);
  return shown;
}

}  // namespace

std::vector<std::string> ListingTable(const std::vector<ListingRow>& rows, bool file_system,
                                      size_t archive_count) {
  const std::vector<const ListingColumn*> shown = PlainColumns(file_system);
  std::vector<std::vector<std::string>> table;
  table.reserve(rows.size() + 1);
  table.emplace_back();
  for (const ListingColumn* column : shown) table.back().push_back(column->plain_header);
  for (const ListingRow& row : rows) {
    table.emplace_back();
    for (const ListingColumn* column : shown) table.back().push_back(column->plain_cell(row));
  }

  // Every column but the last (the name) is padded to its widest cell.
  const size_t columns = shown.size();
  std::vector<size_t> widths(columns, 0);
  for (const auto& cells : table) {
    // Widths include the header row, so a column is never narrower than its header.
    for (size_t c = 0; c + 1 < columns; ++c) widths[c] = std::max(widths[c], cells[c].size());
  }
  std::vector<std::string> lines;
  lines.reserve(table.size() + 2);
  for (const auto& cells : table) {
    std::string line;
    for (size_t c = 0; c + 1 < columns; ++c) {
      const std::string padding(widths[c] - cells[c].size(), ' ');
      const bool right = shown[c]->plain == PlainCell::kRight;
      // Right-aligned cells take their padding in front: width 5 and the cell "12" give "   12",
      // while a left-aligned cell gives "12   ".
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
    // These counts are rows where fifa.fat disagrees, and the total line shows them only for file
    // systems.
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
