/*
 * Drives one program run. RunMain prepares the process, takes the run options out of the arguments
 * and answers --help, --version and --check without a log. It then opens the log with its console
 * writer and progress meter and calls Run. Run writes the banner and builds the message sink,
 * script parser, optional backup and RunContext. It dispatches the operation chosen by argument 1
 * and turns its outcome and the log's fatal and warning counts into the exit code.
 */
#include "driver/run.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/events.h"
#include "base/progress.h"
#include "driver/banner.h"
#include "driver/check_operation.h"
#include "driver/console_text.h"
#include "driver/exit_code.h"
#include "driver/list_operation.h"
#include "driver/operation_table.h"
#include "driver/operations.h"
#include "driver/progress_meter.h"
#include "driver/run_backup.h"
#include "driver/run_context.h"
#include "driver/run_log.h"
#include "driver/run_options.h"
#include "driver/usage.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "script/script_runner.h"

namespace vestrak {

namespace {

// --help (-h, /?) and --version answer without a log; the others run.
bool AnswersAlone(const std::vector<std::string>& args) {
  // With no argument, the empty string is tested and nothing is answered.
  const std::string& first = args.size() > 1 ? args[1] : std::string();
  const bool option_word = first.starts_with("-") || first == "/?";
  // An existing file named like the option wins, so it is run as a script instead of answered
  // here.
  if (!option_word || platform::NameExists(first)) return false;
  std::string end = platform::kConsoleLineEnd;
  if (first == "--help" || first == "-h" || first == "/?") {
    platform::WriteStdout(UsageText(end) + OptionsText(end));
    return true;
  }
  if (first == "--version") {
    platform::WriteStdout(VersionLine() + end);
    return true;
  }
  return false;
}

int Run(RunLog& log, const RunOptions& options, std::vector<std::string> args) {
  for (const std::string& line : BannerLines()) log.LogLine(line);

  MessageSink sink([&log](MessageKind kind, const std::string& text) { log.LogEvent(kind, text); });

  ScriptRunner parser(&sink);
  parser.Initialize();
  parser.dry_run = options.dry_run;

  std::optional<RunBackup> backup;
  // A dry run changes nothing, so it gets no backup even when --backup was given.
  if (!options.backup_dir.empty() && !options.dry_run) {
    backup.emplace(options.backup_dir);
    parser.file_changes = &*backup;
  }
  RunContext context{log, sink, parser, options, std::move(args), backup ? &*backup : nullptr};
  const std::string& first = context.Arg(1);
  if (first.empty()) {
    std::string end = platform::kConsoleLineEnd;
    platform::WriteStdout("Please specify a script file" + end);
    platform::WriteStdout(UsageText(end));
    return kExitUsageOrError;  // the log closes without its statistics block
  }
  if (options.dry_run) {
    sink.Report(MessageKind::kHeading, "Dry run: nothing is changed, the plan is shown instead");
    if (!options.backup_dir.empty())
      sink.Report(MessageKind::kNote, "No restore package is written in a dry run");
  }
  Outcome outcome = Outcome::kStopped;
  try {
    // A FatalError is reported like any fatal message and leaves the outcome kStopped, so the run
    // still reaches the backup and exit code steps below.
    outcome = ChooseOperation(first)(context);
  } catch (const FatalError& e) {
    sink.Report(MessageKind::kFatal, e.what());
  } catch (...) {
    // Files the script's lines changed must be taken back even after a failure.
    if (backup && backup->package().holds_files()) CompleteBackupFolder(context);
    throw;
  }
  // Only a completed or failed run closes the log with its statistics. A stopped or early-ended
  // run still completes the backup folder when files were already changed, so those changes can be
  // undone.
  const bool ended = outcome == Outcome::kCompleted || outcome == Outcome::kFailed;
  if (ended || (backup && backup->package().holds_files())) CompleteBackupFolder(context);
  if (ended) log.CloseLog();
  return ExitCodeFor(outcome, log.count(MessageKind::kFatal), log.count(MessageKind::kWarning),
                     options.strict);
}

}  // namespace

int RunMain(int argc, char** argv) {
  platform::PrepareProcess();
  std::vector<std::string> args(argv, argv + argc);
  RunOptions options;
  try {
    // Errors thrown by TakeRunOptions or CheckBackupFolder end the run here, before any log
    // exists.
    options = TakeRunOptions(args);
    if (!options.backup_dir.empty()) options.backup_dir = CheckBackupFolder(options.backup_dir);
  } catch (const std::exception& e) {
    platform::WriteStderr(e.what() + std::string(platform::kConsoleLineEnd));
    return kExitUsageOrError;
  }
  if (AnswersAlone(args)) return kExitSuccess;
  // RunCheckIfAsked gives a code only when it handled the run itself.
  if (std::optional<int> code = RunCheckIfAsked(args)) return *code;

  // A listing for tools owns standard output: the console's lines go to standard
  // error, warnings and fatal errors only.
  const bool for_tools = ListsForTools(args);
  // The meter is declared before the log, so it outlives the log, whose writer clears it before
  // each console line.
  ProgressMeter meter(platform::MonotonicSeconds, platform::WriteStderr);
  RunLog log([&meter, for_tools](std::string_view text) {
    meter.Clear();  // the progress line gives way to the console's lines
    for_tools ? platform::WriteStderr(text) : platform::WriteStdout(text);
  });
  if (for_tools) {
    log.set_console_lines(ConsoleLines::kProblems);
  } else if (options.quiet) {
    log.set_console_lines(ConsoleLines::kQuiet);
  }
  // The meter draws only at a terminal, and never for tool output or a quiet run.
  const bool show_progress = !for_tools && !options.quiet && platform::StandardErrorIsTerminal();
  ScopedProgressListener progress(show_progress ? &meter : nullptr);
  try {
    log.OpenLog();
  } catch (const std::exception&) {
    // Without a log nothing can run, so this returns kExitFailure instead of the usage code.
    const std::string line = std::string("Failed opening log file!") + platform::kConsoleLineEnd;
    for_tools ? platform::WriteStderr(line) : platform::WriteStdout(line);
    return kExitFailure;
  }
  // Anything an operation does not handle itself ends the run here: its message
  // on standard error, exit code 1, no statistics block.
  try {
    return Run(log, options, std::move(args));
  } catch (const std::exception& e) {
    // Control bytes in the message are escaped, so they cannot disturb the terminal.
    platform::WriteStderr(EscapeControlBytes(e.what()) + platform::kConsoleLineEnd);
  } catch (...) {
    platform::WriteStderr(std::string("unknown error") + platform::kConsoleLineEnd);
  }
  return kExitUsageOrError;
}

}  // namespace vestrak
