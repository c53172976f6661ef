// The usage text printed when the program is called without an argument.
#ifndef VESTRAK_DRIVER_USAGE_H_
#define VESTRAK_DRIVER_USAGE_H_

#include <string>

namespace vestrak {

// The text, its lines joined with line_end, ending with one more line end after
// the last line (so the output ends with an empty line).
std::string UsageText(const std::string& line_end);

// The option words that start with "--", one line each, and where to read more;
// --help prints them after the usage text.
std::string OptionsText(const std::string& line_end);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_USAGE_H_
