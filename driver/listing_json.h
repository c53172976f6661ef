// The JSON form of a listing (--list --json): one array of objects, one object
// a row, keys as listing_fields.h documents them, in that order; one object per
// line, UTF-8, ending with a line end.
#ifndef VESTRAK_DRIVER_LISTING_JSON_H_
#define VESTRAK_DRIVER_LISTING_JSON_H_

#include <string>
#include <vector>

#include "engine/listing/listing_rows.h"

namespace vestrak {

std::string ListingJson(const std::vector<ListingRow>& rows);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_LISTING_JSON_H_
