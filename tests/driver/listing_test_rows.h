// Rows for the listing form tests: two entries of a file system (one whose
// fifa.fat record differs, one without a record) and one of a lone archive.
#ifndef VESTRAK_TESTS_DRIVER_LISTING_TEST_ROWS_H_
#define VESTRAK_TESTS_DRIVER_LISTING_TEST_ROWS_H_

#include <vector>

#include "engine/listing/listing_rows.h"

namespace vestrak {

inline std::vector<ListingRow> FileSystemTestRows() {
  ListingRow packed;
  packed.archive_number = 3;
  packed.archive_name = "zdata_03.big";
  packed.name = "data/kit.fsh";
  packed.offset = 256;
  packed.stored_size = 1200;
  packed.size = 4096;
  packed.compressed = true;
  packed.fat = ListedFatRecord{0x0123456789ABCDEFull, 3, 0, 4000, true};
  packed.fat_agrees = false;

  ListingRow unrecorded;
  unrecorded.archive_number = 12;
  unrecorded.archive_name = "zdata_12.big";
  unrecorded.name = "a,\"b\"\r\n.dat";
  unrecorded.offset = 0x100000;
  unrecorded.stored_size = 7;
  unrecorded.size = 7;
  return {packed, unrecorded};
}

inline ListingRow LoneArchiveTestRow(std::string name) {
  ListingRow row;
  row.archive_name = "x.big";
  row.name = std::move(name);
  row.offset = 512;
  row.stored_size = 3;
  row.size = 3;
  return row;
}

}  // namespace vestrak

#endif  // VESTRAK_TESTS_DRIVER_LISTING_TEST_ROWS_H_
