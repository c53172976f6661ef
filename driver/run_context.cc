#include "driver/run_context.h"

#include "script/text_helpers.h"

namespace vestrak {

const std::string& RunContext::Arg(size_t i) const {
  static const std::string kEmpty;
  return i < args.size() ? args[i] : kEmpty;
}

std::string RunContext::Normalized(size_t i, bool isDirectory) const {
  return NormalizePath(parser.ExpandVariables(Arg(i)), isDirectory);
}

void RunContext::Report(uint8_t kind, const std::string& text) const {
  eventer.Report(nullptr, kind, text);
}

}  // namespace vestrak
