// The columns of a listing, declared once: the JSON and CSV forms carry every
// column under its key, in table order; the plain form (--list) shows the ones
// with a header, the name last. The keys:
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
#ifndef VESTRAK_DRIVER_LISTING_COLUMNS_H_
#define VESTRAK_DRIVER_LISTING_COLUMNS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/listing/listing_rows.h"

namespace vestrak {

struct ListingValue {
  enum class Kind { kNull, kNumber, kText, kBool };
  Kind kind = Kind::kNull;
  int64_t number = 0;
  std::string text;
  bool flag = false;
};

// How the plain form shows a column.
enum class PlainCell { kNotShown, kLeft, kRight, kLast };

struct ListingColumn {
  const char* key;
  ListingValue (*value)(const ListingRow& row);
  PlainCell plain = PlainCell::kNotShown;
  const char* plain_header = nullptr;
  std::string (*plain_cell)(const ListingRow& row) = nullptr;
  bool file_system_only = false;  // shown in the plain form of a file system only
};

std::span<const ListingColumn> ListingColumns();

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

#endif  // VESTRAK_DRIVER_LISTING_COLUMNS_H_
