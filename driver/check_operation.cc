/*
 * Handles the --check word before any normal run. It loads a script runner's predefined variables,
 * checks the named script against them, prints each finding, then prints a count or a clean line.
 * It returns 0 for a clean script, 2 when problems were found and 1 on a missing name or any
 * exception. A nullopt return lets the usual run go on.
 */
#include "driver/check_operation.h"

#include <exception>

#include "driver/console_text.h"
#include "driver/run_options.h"
#include "platform/system.h"
#include "script/script_check.h"
#include "script/script_runner.h"

namespace vestrak {

namespace {

constexpr int kClean = 0;
constexpr int kFailed = 1;
constexpr int kFoundProblems = 2;

void WriteLine(const std::string& text) {
  platform::WriteStdout(EscapeControlBytes(text) + platform::kConsoleLineEnd);
}

}  // namespace

std::optional<int> RunCheckIfAsked(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != "--check" || !IsOptionWord(args, 1)) return std::nullopt;
  // An empty or missing script name prints the usage line to stderr and gives exit code 1 without
  // reading anything.
  if (args.size() < 3 || args[2].empty()) {
    platform::WriteStderr(std::string("--check needs a script: vestrak --check <script file>") +
                          platform::kConsoleLineEnd);
    return kFailed;
  }
  const std::string& script = args[2];
  try {
    // The predefined variables, so that paths built from them can be checked.
    ScriptRunner runner(nullptr);
    runner.Initialize();
    const std::vector<CheckFinding> findings = CheckScript(script, runner.variables);
    for (const CheckFinding& finding : findings) WriteLine(FormatFinding(finding));
    if (findings.empty()) {
      WriteLine(script + ": no problems found");
      return kClean;
    }
    // The count decides the wording: 1 gives "1 problem found", 3 gives "3 problems found".
    WriteLine(std::to_string(findings.size()) +
              (findings.size() == 1 ? " problem found" : " problems found"));
    return kFoundProblems;
  } catch (const std::exception& e) {
    platform::WriteStderr("--check " + EscapeControlBytes(script) + ": " +
                          EscapeControlBytes(e.what()) + platform::kConsoleLineEnd);
    return kFailed;
  }
}

}  // namespace vestrak
