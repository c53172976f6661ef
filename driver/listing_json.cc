#include "driver/listing_json.h"

#include "driver/json_string.h"
#include "driver/listing_fields.h"

namespace vestrak {

std::string ListingJson(const std::vector<ListingRow>& rows) {
  std::string out = "[";
  out.reserve(rows.size() * 320);
  for (size_t i = 0; i < rows.size(); ++i) {
    out += i == 0 ? "\n  {" : ",\n  {";
    const auto values = ListingValues(rows[i]);
    for (size_t k = 0; k < values.size(); ++k) {
      if (k > 0) out += ", ";
      out += '"';
      out += kListingKeys[k];
      out += "\": ";
      AppendListingValue(out, values[k], "null", AppendJsonString);
    }
    out += '}';
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace vestrak
