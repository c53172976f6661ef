#include "platform/support_win32.h"
#include "platform/terminal.h"

namespace vestrak::platform {

// GetConsoleMode succeeds only for a console handle; a redirected stream is a
// file or a pipe.
bool StandardErrorIsTerminal() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

}  // namespace vestrak::platform
