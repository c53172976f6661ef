// The script parser. It runs a script (a text file, or lines the driver builds)
// line by line: control lines steer the walk (goto, include, if ... endif, else,
// break, trace), immediate commands act at once (copy, mkdir, rmdir, write),
// set-up commands record the FS directory, the BIG mounts, the game type, the
// hashing settings and the .bh switch, and task lines become Task records, all
// in one run plan (tasks/run_plan.h). No archive is touched; the driver runs
// the plan.
//
// No script error raises or stops a run: each is reported through the sink given
// at construction (when there is one) and the next line runs. Errors the
// platform raises while a line runs (an include file that cannot be read, a
// registry write that is refused, a registry value of the wrong type) are not
// caught: they pass to the caller as vestrak::Error.
//
// The methods live in three sources by concern: script_runner.cc (loading, control
// flow, preparation and dispatch of lines, variables), script_runner_commands.cc (the
// set-up and immediate commands) and script_runner_tasks.cc (the task lines).
#ifndef VESTRAK_SCRIPT_SCRIPT_RUNNER_H_
#define VESTRAK_SCRIPT_SCRIPT_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/events.h"
#include "script/expression.h"
#include "script/file_change_watcher.h"
#include "script/line_lexer.h"
#include "script/variables.h"
#include "tasks/plan_builder.h"
#include "tasks/run_plan.h"
#include "tasks/task.h"

namespace vestrak {

// What ExecuteLine hands back for a line that changes the flow. The pairs that
// occur: ("goto", label), ("include", full file name), ("if", "true"),
// ("if", "false"), ("else", ""), ("break", "").
struct FlowMarker {
  std::string keyword;
  std::string argument;

  bool operator==(const FlowMarker&) const = default;
};

// Default of ScriptRunner::max_expansion: no real script line comes near it, while a
// few lines that double a variable would otherwise exhaust memory.
constexpr size_t kDefaultMaxExpansion = size_t{64} << 20;

// How deep includes may nest: far beyond any real mod's chain of scripts, while a
// script that includes itself (directly or through others) stops here instead of
// growing its lines and the log until memory or the disk runs out.
constexpr size_t kMaxIncludeDepth = 256;

// How many includes one run may make in all, and how many lines they may bring
// in: far beyond any real mod's scripts, while a script that includes itself
// twice, whose work doubles with every level, ends instead of running for ever
// (the depth bound alone would allow 2^256 includes), and a large script
// included over and over cannot fill the memory.
constexpr size_t kMaxIncludes = 10000;
constexpr size_t kMaxIncludedLines = 1000000;

// How many lines one run may run: without a goto that leads back every line runs
// once, so no real script comes near it, while a goto loop that no if or break
// leads out of stops here instead of running, and growing the log, for ever.
constexpr uint64_t kMaxLinesRun = 10000000;

// The BIG number of a command word's number text ("-a|5": "5"), 0 to 99; any
// other text reports "Invalid big number: zdata_" + text + ".big" (kWarning)
// to sink (null: none) and gives -1.
int32_t BigNumberOrReport(const std::string& number_text, MessageSink* sink);

class ScriptRunner {
 public:
  // Reports go to sink (not owned; null: none).
  explicit ScriptRunner(MessageSink* sink) : sink_(sink) {}
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Reports "Initalizing parser" (kHeading) and sets variables to the six
  // predefined variables read from the registry, with the output switched off
  // (kSuspend before, kResume after) so that their reports are neither shown nor
  // counted.
  void Initialize();

  // Loads file_name (a full path) into loaded_lines and runs it. A missing file reports
  // "File not found: " + file_name (kWarning); a run that leaves no task reports
  // "Script done: " + file_name (kNote).
  void RunFile(const std::string& file_name);

  // Runs lines from the first. include inserts into lines, which therefore grows.
  // An include on a line that came in through kMaxIncludeDepth nested includes,
  // or after kMaxIncludes includes of this run, or that would bring the lines
  // included in this run past kMaxIncludedLines, reports "Including failed: " +
  // name + ": " + the reason (kWarning) and inserts nothing; the run goes on.
  // A run that would go past max_lines_run lines reports a kFatal that names the
  // label of the last goto taken (the loop that does not end), drops every task
  // it collected, so that nothing is applied, and stops; stopped() then says so.
  void RunLines(std::vector<std::string>& lines);

  // True when the last RunLines stopped at max_lines_run.
  bool stopped() const { return stopped_; }

  // Prepares and executes one line; a marker only for the control commands.
  std::optional<FlowMarker> ExecuteLine(const std::string& line);

  // text with every variable replaced, in table order. Raises vestrak::Error when
  // the expansion would grow the text past max_expansion bytes.
  std::string ExpandVariables(const std::string& text) const;

  // Evaluates an expression (script/expression.h), reporting through the sink.
  ExpressionValue Evaluate(const std::string& expression) const;

  // The collected state as text, one item per line, for tests and diagnostics:
  // fs_dir, game_type, write_bh, fsh_mode, fsh_hash, then every mount, task and
  // variable in order.
  std::string Dump() const;

  // What the lines run so far collected; fs_dir is "" until mountfs.
  RunPlan plan;
  VariableTable variables;
  std::vector<std::string> loaded_lines;

  // Switches for harnesses such as the fuzzer; a normal run leaves them alone.
  // ImmediateCommands false: copy, mkdir, rmdir, write and include do nothing and
  // report nothing. LineLimit > 0: RunLines stops silently after running that
  // many lines. MaxLinesRun: see RunLines. MaxExpansion: see ExpandVariables.
  bool immediate_commands = true;
  uint64_t line_limit = 0;
  uint64_t max_lines_run = kMaxLinesRun;
  size_t max_expansion = kDefaultMaxExpansion;

  // A dry run: copy, mkdir, rmdir and write report what they would do
  // ("would copy ...") and change nothing; the first says once that conditions
  // depending on them may differ in the real run.
  bool dry_run = false;

  // Told before copy and rmdir change files (not owned; null: nobody).
  FileChangeWatcher* file_changes = nullptr;

 private:
  void Report(MessageKind kind, const std::string& text) const;
  ExpressionReporter Reporter() const;

  // Control flow (script_runner.cc).
  std::optional<FlowMarker> Dispatch(const std::string& command, const LexedLine& lexed,
                                     const std::string& argument);
  std::optional<FlowMarker> RunInclude(const std::string& argument);
  std::optional<FlowMarker> RunIf(const std::string& argument);
  std::optional<FlowMarker> RunBreak(const std::string& argument);
  void StopEndlessRun(const std::optional<std::string>& loop_label);
  void RunSet(const std::string& raw_argument);

  // Set-up and immediate commands (script_runner_commands.cc).
  void RunMountFs(const std::string& argument);
  void RunMountBig(const std::string& argument, bool is_new);
  void RunDisableBh();
  void RunCopy(const std::string& argument);
  void RunMkdir(const std::string& argument);
  void RunRmdir(const std::string& argument);
  void RunFshHashing(const std::string& argument);
  void RunGameType(const std::string& argument);
  void RunWrite(const std::string& argument);
  // In a dry run: reports what an immediate command would do and returns true.
  bool ReportsInstead(const std::string& what);

  // Task lines (script_runner_tasks.cc).
  void RunFileTask(TaskOp op, const std::string& argument);
  void RunExtractTask(const std::string& argument);
  void RunDeleteTask(const std::string& argument);

  MessageSink* sink_;
  int32_t big_number_ = -1;   // BIG number of the line being run
  size_t include_depth_ = 0;  // includes the line being run came through; 0 outside RunLines
  size_t includes_made_ = 0;  // in the current RunLines
  PlanBuilder builder_{plan, sink_};
  bool dry_run_noted_ = false;
  bool stopped_ = false;  // the last RunLines went past max_lines_run
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_SCRIPT_RUNNER_H_
