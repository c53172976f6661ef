#include "driver/run_log.h"

#include <cstdio>

#include "base/error.h"
#include "base/events.h"
#include "base/kept_spellings.h"
#include "driver/banner.h"
#include "driver/console_text.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace vestrak {

namespace {

// A run that finds this many numbered logs it cannot take has a broken directory.
constexpr int kMaxLogNumber = 10000;

std::string PrefixedLine(MessageKind kind, const std::string& text) {
  switch (kind) {
    case MessageKind::kStep:
      return "  " + text;
    case MessageKind::kNote:
      return "     (" + text + ")";
    case MessageKind::kWarning:
      return "     WARNING " + text;
    case MessageKind::kFatal:
      return "     FATAL " + text;
    default:
      return text;
  }
}

}  // namespace

std::string FormatSeconds(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
  return buffer;
}

RunLog::RunLog(ConsoleWriter console) : console_(std::move(console)) {
  if (!console_) console_ = [](std::string_view text) { platform::WriteStdout(text); };
}

void RunLog::OpenLog() {
  file_.reset();
  for (int n = 0; n < kMaxLogNumber; ++n) {
    std::string name = "vestrak" + std::to_string(n) + ".log";
    // A link of that name is deleted itself: the log is never written through it.
    if (platform::NameExists(name) && !platform::TryDeleteFile(name)) continue;
    try {
      file_ = platform::File::Open(name, platform::OpenMode::kOutput, platform::Share::kExclusive);
      file_->SetSize(0);  // only once the lock is held, so another run's log is never emptied
    } catch (const Error&) {
      file_.reset();
      // Another run took this name between the test and the open: try the next.
      if (platform::NameExists(name)) continue;
      throw;
    }
    file_name_ = name;
    start_time_ = platform::MonotonicSeconds();
    return;
  }
  throw Error("no free log file name in " + platform::CurrentDirectory());
}

void RunLog::LogLine(const std::string& text) {
  WriteLine(text, console_lines_ == ConsoleLines::kAll);
}

void RunLog::WriteLine(const std::string& text, bool to_console) {
  if (!output_enabled_) return;
  if (to_console) console_(EscapeControlBytes(text) + platform::kConsoleLineEnd);
  if (file_) {
    std::string file_line = text + "\r\n";
    file_->Write(file_line.data(), file_line.size());
  }
}

void RunLog::LogEvent(MessageKind kind, const std::string& text) {
  if (kind == MessageKind::kSuspend) output_enabled_ = false;
  const bool problem = kind == MessageKind::kWarning || kind == MessageKind::kFatal;
  WriteLine(PrefixedLine(kind, text), problem || console_lines_ == ConsoleLines::kAll);
  if (kind == MessageKind::kResume) output_enabled_ = true;
  if (output_enabled_ && static_cast<size_t>(kind) < kind_counts_.size()) {
    ++kind_counts_[static_cast<size_t>(kind)];
  }
}

void RunLog::CloseLog() {
  if (!file_) return;
  double elapsed = platform::MonotonicSeconds() - start_time_;
  const bool to_console = console_lines_ != ConsoleLines::kProblems;
  auto statistics_line = [&](const std::string& line) { WriteLine(line, to_console); };
  statistics_line("");
  statistics_line(kept::kStatisticsHeading);
  statistics_line("WARNINGS: " + std::to_string(count(MessageKind::kWarning)));
  statistics_line("FATAL ERRORS: " + std::to_string(count(MessageKind::kFatal)));
  statistics_line("EXECUTION TIME: " + FormatSeconds(elapsed) + " sec");
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "[" + string + "]".
  std::string stamp = "[";
  stamp += platform::LocalDateTimeText();
  stamp += "]";
  statistics_line(stamp);
  statistics_line("");
  for (const char* line : kDedication) statistics_line(line);
  file_.reset();
}

}  // namespace vestrak
