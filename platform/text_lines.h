// Splitting text into lines and joining lines into text, the way the run-time
// library's string lists load and save text files. Pure.
#ifndef VESTRAK_PLATFORM_TEXT_LINES_H_
#define VESTRAK_PLATFORM_TEXT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace vestrak::platform {

// Lines split at CR LF, LF or a lone CR; a NUL byte ends the text; a line end
// at the very end does not make an extra empty line ("" gives no line, "\r\n"
// one empty line).
std::vector<std::string> SplitTextLines(std::string_view text);

// Every line followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_TEXT_LINES_H_
