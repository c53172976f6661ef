// What every command-line operation works with: the run log, the event sink, the
// script parser and the arguments. Operations end in one of three ways: completed
// (the caller writes the statistics block), completed having found problems in
// what they checked (the same, and exit code 2), or stopped on a fatal error that
// they reported themselves (the run ends at once, without statistics).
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

enum class Outcome { kCompleted, kProblemsFound, kStopped };

struct RunContext {
  RunLog& log;
  MessageSink& sink;
  ScriptRunner& parser;
  const RunOptions& options;
  std::vector<std::string> args;  // args[0] is the program name

  // Argument i (1 = first after the program name); "" when not given.
  const std::string& Arg(size_t i) const;
  // Argument i expanded by the parser's variables and made a full path.
  std::string Normalized(size_t i, bool is_directory) const;
  void Report(MessageKind kind, const std::string& text) const;
};

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_RUN_CONTEXT_H_
