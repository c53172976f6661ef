// The text of the error an action raises, so a test can compare it in one line.
#ifndef VESTRAK_TESTS_SUPPORT_ERROR_OF_H_
#define VESTRAK_TESTS_SUPPORT_ERROR_OF_H_

#include <functional>
#include <string>

#include "base/error.h"

namespace vestrak::testing {

// The message of the vestrak::Error that action raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_ERROR_OF_H_
