/*
 * Writes listing rows as a JSON array, with one object per row on its own line, keyed by
 * ListingColumns in their order.
 */
#include "driver/listing_json.h"

#include "driver/json_string.h"
#include "driver/listing_columns.h"

namespace vestrak {

std::string ListingJson(const std::vector<ListingRow>& rows) {
  std::string out = "[";
  out.reserve(rows.size() * 320);
  for (size_t i = 0; i < rows.size(); ++i) {
    out += i == 0 ? "\n  {" : ",\n  {";
    bool first = true;
    for (const ListingColumn& column : ListingColumns()) {
      if (!first) out += ", ";
      first = false;
      out += '"';
      out += column.key;
      out += "\": ";
      AppendListingValue(out, column.value(rows[i]), "null", AppendJsonString);
    }
    out += '}';
  }
  // No rows give "[]" and a line end; otherwise the closing bracket stands on its own line after
  // the last object.
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace vestrak
