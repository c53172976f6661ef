/*
 * Checks ListingCsv: a CRLF-ended header, then one record per row. A name holding a comma, quote
 * or line break is quoted with its quotes doubled, and absent values stay empty. A name that is
 * not UTF-8 is written raw, with its bytes in hex under name_hex.
 */
#include "driver/listing_csv.h"

#include <gtest/gtest.h>

#include "driver/listing_test_rows.h"

namespace vestrak {
namespace {

TEST(ListingCsvTest, HeaderThenOneRecordPerRowQuotedWhereRfc4180AsksIt) {
  std::vector<ListingRow> rows = FileSystemTestRows();
  rows.push_back(LoneArchiveTestRow("\xE9t\xE9.dat"));
  EXPECT_EQ(ListingCsv(rows),
            "archive,archive_name,name,name_hex,offset,stored_size,size,compressed,fat_hash,"
            "fat_archive,fat_index,fat_size,fat_compressed,fat_agrees\r\n"
            "3,zdata_03.big,data/kit.fsh,,256,1200,4096,true,0123456789abcdef,3,0,4000,true,"
            "false\r\n"
            "12,zdata_12.big,\"a,\"\"b\"\"\r\n.dat\",,1048576,7,7,false,,,,,,false\r\n"
            ",x.big,\xE9t\xE9.dat,e974e92e646174,512,3,3,false,,,,,,\r\n");
}

}  // namespace
}  // namespace vestrak
