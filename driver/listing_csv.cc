/*
 * Writes the header from the keys of ListingColumns and each row's values through
 * AppendListingValue, with nulls as empty fields and text through AppendCsvField.
 */
#include "driver/listing_csv.h"

#include "driver/listing_columns.h"

namespace vestrak {

namespace {

void AppendCsvField(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // Each quote is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string ListingCsv(const std::vector<ListingRow>& rows) {
  std::string out;
  out.reserve((rows.size() + 1) * 160);
  const auto columns = ListingColumns();
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) out += ',';
    out += columns[k].key;
  }
  out += "\r\n";
  for (const ListingRow& row : rows) {
    for (size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) out += ',';
      AppendListingValue(out, columns[k].value(row), "", AppendCsvField);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace vestrak
