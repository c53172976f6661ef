// How tests print a message kind: its name, so expected reports read like
// "warning File not found: x" rather than a bare number.
#ifndef VESTRAK_TESTS_SUPPORT_KIND_NAME_H_
#define VESTRAK_TESTS_SUPPORT_KIND_NAME_H_

#include <string>

#include "base/events.h"

namespace vestrak::testing {

inline std::string KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::kHeading:
      return "heading";
    case MessageKind::kStep:
      return "step";
    case MessageKind::kNote:
      return "note";
    case MessageKind::kTrace:
      return "trace";
    case MessageKind::kWarning:
      return "warning";
    case MessageKind::kFatal:
      return "fatal";
    case MessageKind::kBreak:
      return "break";
    case MessageKind::kResume:
      return "resume";
    case MessageKind::kSuspend:
      return "suspend";
  }
  return "kind " + std::to_string(static_cast<int>(kind));
}

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_SUPPORT_KIND_NAME_H_
