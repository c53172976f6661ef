/*
 * Checks ListingTable. With its second argument true, the table gains the NN and fifa.fat columns;
 * it pads every column to its widest cell and ends with a blank line and a totals line.
 */
#include "driver/listing_table.h"

#include <gtest/gtest.h>

#include "driver/listing_test_rows.h"

namespace vestrak {
namespace {

TEST(ListingTableTest, AlignsTheColumnsAndEndsWithTheTotals) {
  std::vector<ListingRow> rows = FileSystemTestRows();
  ListingRow agreeing = rows[0];
  agreeing.name = "ok.dat";
  agreeing.fat_agrees = true;
  rows.push_back(agreeing);
  const std::vector<std::string> expected = {
      "NN  Offset       Stored     Size  Form  fifa.fat  Name",
      "03  0x00000100  1.2 KiB  4.0 KiB  cpr   differs   data/kit.fsh",
      "12  0x00100000      7 B      7 B  raw   missing   a,\"b\"\r\n.dat",
      "03  0x00000100  1.2 KiB  4.0 KiB  cpr   ok        ok.dat",
      "",
      "3 entries in 2 archives: 2.4 KiB stored, 8.0 KiB decompressed, 2 not as fifa.fat "
      "records them",
  };
  // Totals trace as 1200+7+1200 = 2407 bytes stored, shown as 2.4 KiB, and 4096+7+4096 = 8199
  // bytes, shown as 8.0 KiB. The differs and missing rows are the 2 not as fifa.fat records them;
  // the ok row is not counted.
  EXPECT_EQ(ListingTable(rows, true, 2), expected);

  const std::vector<std::string> lone = {
      "Offset      Stored  Size  Form  Name",
      "0x00000200     3 B   3 B  raw   one.dat",
      "",
      "1 entry in 1 archive: 3 B stored, 3 B decompressed",
  };
  // One entry in one archive takes the singular words, and this totals line carries no fifa.fat
  // count.
  EXPECT_EQ(ListingTable({LoneArchiveTestRow("one.dat")}, false, 1), lone);
}

}  // namespace
}  // namespace vestrak
