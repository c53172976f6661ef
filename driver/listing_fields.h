// The fields of a listing row for tools, shared by the JSON and CSV forms so
// that both carry the same keys in the same order:
//
//   archive         number of the zdata_NN.big slot; null for a lone BIG archive
//   archive_name    the archive's file name
//   name            the entry's name (JSON: bytes that are not UTF-8 as U+FFFD)
//   name_hex        the name's bytes in hex when they are not valid UTF-8, else null
//   offset          where the entry's data starts in the archive
//   stored_size     its size in the archive
//   size            its size decompressed (= stored_size when not compressed)
//   compressed      true when the data is in the games' compressed format
//   fat_hash        the fifa.fat record of the name: its hash, 16 hex digits
//   fat_archive     the archive slot it records
//   fat_index       the entry index it records
//   fat_size        the size it records (a game pattern's value where one applies)
//   fat_compressed  the compressed state it records
//   fat_agrees      whether the record's size and compressed state match the
//                   entry (the test of -ld); false when fifa.fat has no record
//
// The fat_ fields are null for a lone BIG archive, and all but fat_agrees are
// null when fifa.fat has no record of the name.
#ifndef VESTRAK_DRIVER_LISTING_FIELDS_H_
#define VESTRAK_DRIVER_LISTING_FIELDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/listing_rows.h"

namespace vestrak {

struct ListingValue {
  enum class Kind { kNull, kNumber, kText, kBool };
  Kind kind = Kind::kNull;
  int64_t number = 0;
  std::string text;
  bool flag = false;
};

inline constexpr std::array<const char*, 14> kListingKeys = {
    "archive",     "archive_name", "name",           "name_hex",   "offset",
    "stored_size", "size",         "compressed",     "fat_hash",   "fat_archive",
    "fat_index",   "fat_size",     "fat_compressed", "fat_agrees",
};

// The values of row, in the order of kListingKeys.
std::array<ListingValue, kListingKeys.size()> ListingValues(const ListingRow& row);

// Appends value to out as both forms write it: numbers in decimal, booleans as
// "true" and "false", null as null_text, text through append_text(out, text).
template <typename AppendText>
void AppendListingValue(std::string& out, const ListingValue& value, std::string_view null_text,
                        AppendText append_text) {
  switch (value.kind) {
    case ListingValue::Kind::kNull:
      out += null_text;
      break;
    case ListingValue::Kind::kNumber:
      out += std::to_string(value.number);
      break;
    case ListingValue::Kind::kText:
      append_text(out, value.text);
      break;
    case ListingValue::Kind::kBool:
      out += value.flag ? "true" : "false";
      break;
  }
}

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_LISTING_FIELDS_H_
