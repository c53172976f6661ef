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

}  // namespace vestrak

#endif  // VESTRAK_BASE_ERROR_H_
