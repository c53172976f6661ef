/*
 * Declares every listing column once, in the order the JSON and CSV forms write them. Each column
 * pairs its key with a function that turns a row into a typed ListingValue. Where the plain table
 * shows a column, the entry also gives its alignment, its header and a function for its cell text.
 * Columns without those stay kNotShown and appear only in the tool forms. ListingColumns hands out
 * the whole table as a span.
 */
#include "driver/listing_columns.h"

#include <cstdio>

#include "driver/byte_units.h"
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
  // A 64-bit value always fills the 16 zero-padded digits, so 0x1f gives 000000000000001f. The
  // buffer leaves room for the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string ArchiveNumber(const ListingRow& row) {
  char text[16];
  // %.2d pads to at least two digits, so 3 gives "03" and 12 gives "12". A row with no number
  // would show "00".
  std::snprintf(text, sizeof text, "%.2d", row.archive_number.value_or(0));
  return text;
}

std::string Offset(const ListingRow& row) {
  char text[16];
  // Eight upper-case hex digits, so offset 4096 gives "0x00001000".
  std::snprintf(text, sizeof text, "0x%08X", row.offset);
  return text;
}

// The table has three states where the tool forms have a boolean. A missing record reads
// "missing", not the false of fat_agrees.
std::string FatState(const ListingRow& row) {
  if (!row.fat) return "missing";
  return row.fat_agrees ? "ok" : "differs";
}

using enum PlainCell;

const ListingColumn kColumns[] = {
    {"archive",
     [](const ListingRow& r) {
       // Lone-archive rows have no slot number and give null here.
       return r.archive_number ? Number(*r.archive_number) : ListingValue();
     },
     kLeft, "NN", ArchiveNumber, true},
    {"archive_name", [](const ListingRow& r) { return Text(r.archive_name); }},
    {"name", [](const ListingRow& r) { return Text(r.name); }, kLast, "Name",
     [](const ListingRow& r) { return r.name; }},
    {"name_hex",
     [](const ListingRow& r) {
       // Null for a valid UTF-8 name. The hex is given only when the name's bytes cannot pass
       // through JSON unchanged.
       return IsValidUtf8(r.name) ? ListingValue() : Text(HexBytes(r.name));
     }},
    {"offset", [](const ListingRow& r) { return Number(r.offset); }, kLeft, "Offset", Offset},
    {"stored_size", [](const ListingRow& r) { return Number(r.stored_size); }, kRight, "Stored",
     [](const ListingRow& r) { return HumanBytes(r.stored_size); }},
    {"size", [](const ListingRow& r) { return Number(r.size); }, kRight, "Size",
     [](const ListingRow& r) { return HumanBytes(r.size); }},
    {"compressed", [](const ListingRow& r) { return Flag(r.compressed); }, kLeft, "Form",
     [](const ListingRow& r) { return std::string(r.compressed ? "cpr" : "raw"); }},
    {"fat_hash",
     [](const ListingRow& r) { return r.fat ? Text(HashText(r.fat->hash)) : ListingValue(); }},
    {"fat_archive",
     [](const ListingRow& r) { return r.fat ? Number(r.fat->archive) : ListingValue(); }},
    {"fat_index",
     [](const ListingRow& r) { return r.fat ? Number(r.fat->entry_index) : ListingValue(); }},
    {"fat_size", [](const ListingRow& r) { return r.fat ? Number(r.fat->size) : ListingValue(); }},
    {"fat_compressed",
     [](const ListingRow& r) { return r.fat ? Flag(r.fat->compressed) : ListingValue(); }},
    {"fat_agrees",
     [](const ListingRow& r) { return r.archive_number ? Flag(r.fat_agrees) : ListingValue(); },
     kLeft, "fifa.fat", FatState, true},
};

}  // namespace

std::span<const ListingColumn> ListingColumns() { return kColumns; }

}  // namespace vestrak
