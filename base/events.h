// The run's one message sink. Every component that reports holds a non-owning
// pointer to it in a field named sink and reports only when that is set;
// the driver owns the sink and routes every report to the run log.
#ifndef VESTRAK_BASE_EVENTS_H_
#define VESTRAK_BASE_EVENTS_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vestrak {

// Message kinds: they select the printed prefix, and kResume/kSuspend switch
// output on and off. The values are the statistics' counter indexes.
enum class MessageKind : uint8_t {
  kHeading = 0,  // stage heading, printed as is
  kStep = 1,     // "  " + text
  kNote = 2,     // "     (" + text + ")"
  kTrace = 3,    // script trace text
  kWarning = 4,  // "     WARNING " + text
  kFatal = 5,    // "     FATAL " + text
  kBreak = 6,    // message of the script's break command
  kResume = 7,   // output switched on after the line
  kSuspend = 8,  // output switched off before the line
};

class MessageSink {
 public:
  using Handler =
      std::function<void(const void* sender, MessageKind kind, const std::string& text)>;

  // Calls on_report when it is assigned; a report without a handler is dropped.
  void Report(const void* sender, MessageKind kind, const std::string& text) const {
    if (on_report) on_report(sender, kind, text);
  }

  Handler on_report;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_EVENTS_H_
