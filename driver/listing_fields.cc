/*
 * Fills the fourteen values of a row by fixed index, in the order of kListingKeys. Every value
 * that does not apply is left as the default kNull.
 */
#include "driver/listing_fields.h"

#include <cstdio>

#include "driver/json_string.h"

namespace vestrak {

namespace {

ListingValue Number(int64_t value) {
  ListingValue v;
  v.kind = ListingValue::Kind::kNumber;
  v.number = value;
  return v;
}

ListingValue Text(std::string text) {
  ListingValue v;
  v.kind = ListingValue::Kind::kText;
  v.text = std::move(text);
  return v;
}

ListingValue Flag(bool flag) {
  ListingValue v;
  v.kind = ListingValue::Kind::kBool;
  v.flag = flag;
  return v;
}

std::string HashText(uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::array<ListingValue, kListingKeys.size()> ListingValues(const ListingRow& row) {
  std::array<ListingValue, kListingKeys.size()> values;
  // Index 0 is set only when the row has a slot number, and so is index 13. A lone archive's rows
  // leave both null.
  if (row.archive_number) values[0] = Number(*row.archive_number);
  values[1] = Text(row.archive_name);
  values[2] = Text(row.name);
  if (!IsValidUtf8(row.name)) values[3] = Text(HexBytes(row.name));
  values[4] = Number(row.offset);
  values[5] = Number(row.stored_size);
  values[6] = Number(row.size);
  values[7] = Flag(row.compressed);
  // Indices 8 to 12 are filled only when fifa.fat has a record of the name.
  if (row.fat) {
    values[8] = Text(HashText(row.fat->hash));
    values[9] = Number(row.fat->archive);
    values[10] = Number(row.fat->entry_index);
    values[11] = Number(row.fat->size);
    values[12] = Flag(row.fat->compressed);
  }
  if (row.archive_number) values[13] = Flag(row.fat_agrees);
  return values;
}

}  // namespace vestrak
