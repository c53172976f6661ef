// The one exception type of the system. Every failure that the code raises
// carries a message meant for the user: what failed, the file, and where the
// system gave one, its own error text ("open: data/x.big: No such file or directory").
#ifndef VESTRAK_BASE_ERROR_H_
#define VESTRAK_BASE_ERROR_H_

#include <stdexcept>
#include <string>

namespace vestrak {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A failure of the system itself (a full disk, an I/O error on the run's own
// temporary files) after which the run must stop: the driver reports its message
// as a fatal error of the run (exit code 2) instead of ending the program on it.
// Raised only before anything of the user's has changed.
class FatalError : public Error {
 public:
  using Error::Error;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_ERROR_H_
