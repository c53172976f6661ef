// Whether a standard stream is an interactive terminal (a console window on
// Windows) rather than a file or a pipe.
#ifndef VESTRAK_PLATFORM_TERMINAL_H_
#define VESTRAK_PLATFORM_TERMINAL_H_

namespace vestrak::platform {

bool StandardErrorIsTerminal();

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_TERMINAL_H_
