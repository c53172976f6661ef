// The plain form of a listing (--list): a header, one line a row in aligned
// columns with sizes as people read them, and a total line. For a file system
// the lines carry the archive number and what fifa.fat says of each entry:
// "ok", "differs" (the entries -ld lists) or "missing" (no record).
#ifndef VESTRAK_DRIVER_LISTING_TABLE_H_
#define VESTRAK_DRIVER_LISTING_TABLE_H_

#include <string>
#include <vector>

#include "engine/listing/listing_rows.h"

namespace vestrak {

// file_system: the rows come from a file system (archive and fifa.fat columns).
// archive_count: the archives the rows were read from, for the total line.
std::vector<std::string> ListingTable(const std::vector<ListingRow>& rows, bool file_system,
                                      size_t archive_count);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_LISTING_TABLE_H_
