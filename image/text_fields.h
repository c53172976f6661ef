// The comma-separated texts of FSH text records: split into fields and rebuilt
// with a new last field. Pure functions on strings.
#ifndef VESTRAK_IMAGE_TEXT_FIELDS_H_
#define VESTRAK_IMAGE_TEXT_FIELDS_H_

#include <string>
#include <string_view>
#include <vector>

namespace vestrak {

// Splits at every comma, CR and LF; the text ends at its first zero byte; a part
// in single or double quotes holds separators (the quotes stay in the field); an
// unclosed quote runs to the end. Empty fields are dropped, fields are not trimmed.
std::vector<std::string> SplitTextFields(std::string_view text);

// The fields with the last one replaced by last_field, joined with ",", every space
// removed. fields must not be empty.
std::string RebuildTextFields(std::vector<std::string> fields, const std::string& last_field);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_TEXT_FIELDS_H_
