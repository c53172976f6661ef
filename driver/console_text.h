// What the console may be shown of a text that can hold names from files: entry
// names, file names and script text are bytes that anybody may have written, and
// a terminal acts on control bytes (ESC [ 2 J clears the screen, BEL rings).
#ifndef VESTRAK_DRIVER_CONSOLE_TEXT_H_
#define VESTRAK_DRIVER_CONSOLE_TEXT_H_

#include <string>
#include <string_view>

namespace vestrak {

// text with every control byte (0x00-0x1F except tab, and 0x7F) written as
// "\xNN", two upper-case hex digits; every other byte, those of UTF-8 included,
// is kept. Only for the console: the log and list files keep the bytes exactly.
std::string EscapeControlBytes(std::string_view text);

// text with CR and LF written as the console writes them ("\x0D", "\x0A") and
// every other byte kept: for files of one name a line (the list files of -l and
// -ld), where a line break inside a name would start a line of its own.
std::string EscapeLineBreaks(std::string_view text);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_CONSOLE_TEXT_H_
