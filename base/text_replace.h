// Replacing every occurrence of one text in another, the one way the program
// does it: for script variables, for the comparison marks of conditions and for
// the escaped characters of archive entry names.
#ifndef VESTRAK_BASE_TEXT_REPLACE_H_
#define VESTRAK_BASE_TEXT_REPLACE_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vestrak {

// A max_size that refuses no growth.
constexpr size_t kNoSizeLimit = std::numeric_limits<size_t>::max();

// Every occurrence of needle in text, left to right and without overlapping,
// replaced by replacement; the replaced text is not scanned again. An empty needle
// replaces nothing. Linear in the length of text for any needle. nullopt when the
// result would be longer than both max_size and the text itself (the growth is
// refused, a text that does not grow is never refused).
std::optional<std::string> ReplaceAll(std::string_view text, std::string_view needle,
                                      std::string_view replacement, size_t max_size);

// ReplaceAll in place: text is left alone (and not copied) when the needle does
// not occur, and when the result would pass the limit, which gives false.
bool ReplaceAllInPlace(std::string& text, std::string_view needle, std::string_view replacement,
                       size_t max_size);

}  // namespace vestrak

#endif  // VESTRAK_BASE_TEXT_REPLACE_H_
