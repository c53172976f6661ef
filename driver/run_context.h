// What every command-line operation works with: the run log, the event sink, the
// script parser and the arguments. Each operation tells how it ended (Outcome);
// the caller writes the statistics block or not and picks the exit code from it
// (exit_code.h).
#ifndef VESTRAK_DRIVER_RUN_CONTEXT_H_
#define VESTRAK_DRIVER_RUN_CONTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/events.h"
#include "driver/run_log.h"
#include "driver/run_options.h"
#include "script/script_runner.h"

namespace vestrak {

class RunBackup;

enum class Outcome {
  // Ran to its end: statistics block. Succeeded unless a fatal error was reported.
  kCompleted,
  // Ran to its end (statistics block) without doing what it was asked: it found
  // problems in what it checked.
  kFailed,
  // Stopped on a fatal error it reported itself: the run ends at once, without
  // statistics.
  kStopped,
  // Ended on its last message without statistics, having succeeded: "-ld" that
  // finds no difference says "Nothing found" and is done.
  kEndedEarly,
};

struct RunContext {
  RunLog& log;
  MessageSink& sink;
  ScriptRunner& parser;
  const RunOptions& options;
  std::vector<std::string> args;  // args[0] is the program name
  // The restore package of --backup (run_backup.h); null without it or in a dry run.
  RunBackup* backup = nullptr;

  // Argument i (1 = first after the program name); "" when not given.
  const std::string& Arg(size_t i) const;
  // Argument i expanded by the parser's variables and made a full path.
  std::string Normalized(size_t i, bool is_directory) const;
  void Report(MessageKind kind, const std::string& text) const;
};

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_CONTEXT_H_
