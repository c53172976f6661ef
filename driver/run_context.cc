/*
 * Gives operations their arguments by index, with a shared empty string past the end, expands path
 * arguments through the parser's variables, and forwards reports to the sink.
 */
#include "driver/run_context.h"

#include "platform/file_system.h"

namespace vestrak {

const std::string& RunContext::Arg(size_t i) const {
  static const std::string kEmpty;
  return i < args.size() ? args[i] : kEmpty;
}

std::string RunContext::Normalized(size_t i, bool is_directory) const {
  return platform::NormalizePath(parser.ExpandVariables(Arg(i)), is_directory);
}

void RunContext::Report(MessageKind kind, const std::string& text) const {
  sink.Report(kind, text);
}

}  // namespace vestrak
