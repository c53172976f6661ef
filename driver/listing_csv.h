// The CSV form of a listing (--list --csv), as RFC 4180 describes it: a header
// row with the keys of listing_fields.h, then one record a row, CR LF after
// every record; a field holding a comma, a double quote, CR or LF is quoted,
// its quotes doubled. Names keep their bytes; null fields are empty, booleans
// "true" and "false".
#ifndef VESTRAK_DRIVER_LISTING_CSV_H_
#define VESTRAK_DRIVER_LISTING_CSV_H_

#include <string>
#include <vector>

#include "engine/listing/listing_rows.h"

namespace vestrak {

std::string ListingCsv(const std::vector<ListingRow>& rows);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_LISTING_CSV_H_
