// The run log: every line a run shows goes to the console and, at once, to the
// numbered log file vestrakN.log in the working directory (CR LF there, the
// platform's line end on the console, where control bytes show escaped). Reports become lines
// through LogEvent, which prefixes them by kind, honours the output switch (kSuspend and kResume)
// and counts them; CloseLog ends the log with the statistics block. The console may be
// given fewer lines than the file (--quiet, listings for tools): the file always gets all.
#ifndef VESTRAK_DRIVER_RUN_LOG_H_
#define VESTRAK_DRIVER_RUN_LOG_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/events.h"
#include "platform/file.h"

namespace vestrak {

// Which lines reach the console.
enum class ConsoleLines {
  kAll,
  kQuiet,     // warnings, fatal errors and the statistics block
  kProblems,  // warnings and fatal errors only
};

class RunLog {
 public:
  using ConsoleWriter = std::function<void(std::string_view)>;

  // console receives every console line with its line end; defaults to stdout.
  explicit RunLog(ConsoleWriter console = nullptr);
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens vestrakN.log in the current directory: N is the smallest number whose
  // file is absent or can be deleted (one that can is deleted; a symbolic link
  // of that name is deleted itself, never followed). Takes the start time.
  // Raises vestrak::Error when no log file can be created.
  void OpenLog();
  // Writes one line to console and log file, unless output is switched off. The
  // console gets control bytes escaped (EscapeControlBytes), the file the exact bytes.
  void LogLine(const std::string& text);
  // The event handler: prefix by kind, output switch, counters.
  void LogEvent(MessageKind kind, const std::string& text);
  // Writes the statistics block and closes the log; does nothing without a log.
  void CloseLog();

  void set_console_lines(ConsoleLines lines) { console_lines_ = lines; }

  bool is_open() const { return file_ != nullptr; }
  const std::string& file_name() const { return file_name_; }
  int32_t count(MessageKind kind) const {
    const auto index = static_cast<size_t>(kind);
    return index < kind_counts_.size() ? kind_counts_[index] : 0;
  }

 private:
  bool output_enabled_ = true;
  ConsoleLines console_lines_ = ConsoleLines::kAll;
  std::array<int32_t, 9> kind_counts_{};
  ConsoleWriter console_;
  std::unique_ptr<platform::File> file_;
  std::string file_name_;
  double start_time_ = 0;

  // LogLine, with the console left out unless to_console.
  void WriteLine(const std::string& text, bool to_console);
};

// "%.2f" of the elapsed seconds, always with a point.
std::string FormatSeconds(double seconds);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_LOG_H_
