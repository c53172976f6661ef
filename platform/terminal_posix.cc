/*
 * Reports whether standard error is an interactive terminal, using isatty.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace vestrak::platform {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vestrak::platform
