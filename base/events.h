// The run's one message sink. The driver owns it and routes every report to the
// run log; every component that reports is given a non-owning pointer to it when
// it is constructed, and reports nothing when that pointer is null.
#ifndef VESTRAK_BASE_EVENTS_H_
#define VESTRAK_BASE_EVENTS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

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
  using Handler = std::function<void(MessageKind kind, const std::string& text)>;

  // A sink without a handler drops every report.
  MessageSink() = default;
  explicit MessageSink(Handler handler) : handler_(std::move(handler)) {}
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  void Report(MessageKind kind, const std::string& text) const {
    if (handler_) handler_(kind, text);
  }

 private:
  Handler handler_;
};

// Reports through sink when there is one: the one test every component makes.
inline void ReportTo(const MessageSink* sink, MessageKind kind, const std::string& text) {
  if (sink != nullptr) sink->Report(kind, text);
}

}  // namespace vestrak

#endif  // VESTRAK_BASE_EVENTS_H_
