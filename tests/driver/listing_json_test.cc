/*
 * Checks ListingJson: an array with one object per row, each carrying the same fourteen keys in
 * the same order, null for every absent value, and an empty array when there are no rows.
 */
#include "driver/listing_json.h"

#include <gtest/gtest.h>

#include "driver/listing_test_rows.h"

namespace vestrak {
namespace {

TEST(ListingJsonTest, OneObjectPerRowWithEveryKeyInItsOrder) {
  std::vector<ListingRow> rows = FileSystemTestRows();
  rows.push_back(LoneArchiveTestRow("\xE9t\xE9.dat"));
  // Unlike the CSV form, the name that is not UTF-8 comes out with one U+FFFD per bad byte, so
  // name_hex is where its bytes survive. The row without an archive number has fat_agrees null,
  // while the file-system row without a record has it false.
  EXPECT_EQ(
      ListingJson(rows),
      "[\n"
      "  {\"archive\": 3, \"archive_name\": \"zdata_03.big\", \"name\": \"data/kit.fsh\", "
      "\"name_hex\": null, \"offset\": 256, \"stored_size\": 1200, \"size\": 4096, "
      "\"compressed\": true, \"fat_hash\": \"0123456789abcdef\", \"fat_archive\": 3, "
      "\"fat_index\": 0, \"fat_size\": 4000, \"fat_compressed\": true, \"fat_agrees\": false},\n"
      "  {\"archive\": 12, \"archive_name\": \"zdata_12.big\", \"name\": "
      "\"a,\\\"b\\\"\\r\\n.dat\", \"name_hex\": null, \"offset\": 1048576, \"stored_size\": 7, "
      "\"size\": 7, \"compressed\": false, \"fat_hash\": null, \"fat_archive\": null, "
      "\"fat_index\": null, \"fat_size\": null, \"fat_compressed\": null, \"fat_agrees\": false},\n"
      "  {\"archive\": null, \"archive_name\": \"x.big\", \"name\": "
      "\"\xEF\xBF\xBDt\xEF\xBF\xBD.dat\", \"name_hex\": \"e974e92e646174\", \"offset\": 512, "
      "\"stored_size\": 3, \"size\": 3, \"compressed\": false, \"fat_hash\": null, "
      "\"fat_archive\": null, \"fat_index\": null, \"fat_size\": null, \"fat_compressed\": null, "
      "\"fat_agrees\": null}\n"
      "]\n");
  EXPECT_EQ(ListingJson({}), "[]\n");
}

}  // namespace
}  // namespace vestrak
