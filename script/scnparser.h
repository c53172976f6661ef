// The script parser. It runs a script (a text file, or lines the driver builds)
// line by line: control lines steer the walk (goto, include, if ... endif, else,
// break, trace), immediate commands act at once (copy, mkdir, rmdir, write),
// set-up commands record the FS directory, the BIG mounts, the game type, the
// hashing settings and the .bh switch, and task lines become TTask records. No
// archive is touched; the driver hands what was collected to the engine.
//
// No script error raises or stops a run: each is reported through Eventer (only
// when it is set, with the parser as sender) and the next line runs. Errors the
// platform raises while a line runs (an include file that cannot be read, a
// registry write that is refused, a registry value of the wrong type) are not
// caught: they pass to the caller as vestrak::Error.
//
// The methods live in three sources by concern: scnparser.cc (loading, control
// flow, preparation and dispatch of lines, variables), scnparser_commands.cc (the
// set-up and immediate commands) and scnparser_tasks.cc (the task lines).
#ifndef VESTRAK_SCRIPT_SCNPARSER_H_
#define VESTRAK_SCRIPT_SCNPARSER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/events.h"
#include "script/expression.h"
#include "script/line_lexer.h"
#include "script/task.h"
#include "script/task_index.h"
#include "script/variables.h"

namespace vestrak {

// What ExecuteLine hands back for a line that changes the flow. The pairs that
// occur: ("goto", label), ("include", full file name), ("if", "true"),
// ("if", "false"), ("else", ""), ("break", "").
struct FlowMarker {
  std::string keyword;
  std::string argument;

  bool operator==(const FlowMarker&) const = default;
};

// Default of scnparser::MaxExpansion: no real script line comes near it, while a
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

class scnparser {
 public:
  scnparser() = default;
  scnparser(const scnparser&) = delete;
  scnparser& operator=(const scnparser&) = delete;

  // Reports "Initalizing parser" (kind 0) and sets Variables to the six
  // predefined variables read from the registry, with the output switched off
  // (kind 8 before, kind 7 after) so that their reports are neither shown nor
  // counted.
  void Initialize();

  // Loads file_name (a full path) into Lines and runs it. A missing file reports
  // "File not found: " + file_name (kind 4); a run that leaves no task reports
  // "Script done: " + file_name (kind 2).
  void RunFile(const std::string& file_name);

  // Runs lines from the first. include inserts into lines, which therefore grows.
  // An include on a line that came in through kMaxIncludeDepth nested includes,
  // or after kMaxIncludes includes of this run, or that would bring the lines
  // included in this run past kMaxIncludedLines, reports "Including failed: " +
  // name + ": " + the reason (kind 4) and inserts nothing; the run goes on.
  void RunLines(std::vector<std::string>& lines);

  // Prepares and executes one line; a marker only for the control commands.
  std::optional<FlowMarker> ExecuteLine(const std::string& line);

  // text with every variable replaced, in table order. Raises vestrak::Error when
  // the expansion would grow the text past MaxExpansion bytes.
  std::string ExpandVariables(const std::string& text) const;

  // Evaluates an expression (script/expression.h), reporting through Eventer.
  ExpressionValue Evaluate(const std::string& expression) const;

  // The collected state as text, one item per line, for tests and diagnostics:
  // FsDir, GameType, WriteBh, FshMode, FshHash, then every mount, task and
  // variable in order.
  std::string Dump() const;

  TEventer* Eventer = nullptr;  // not owned
  TTaskArray Tasks;
  std::string FsDir;  // full path with a trailing separator, or "" until mountfs
  TBigMountArray BigMounts;
  uint8_t WriteBh = 1;
  uint8_t FshMode = 2;  // retrieve_and_random
  std::string FshHash;
  std::string GameType = "fifa06";
  std::vector<TVariable> Variables;
  std::vector<std::string> Lines;

  // Switches for harnesses such as the fuzzer; a normal run leaves them alone.
  // ImmediateCommands false: copy, mkdir, rmdir, write and include do nothing and
  // report nothing. LineLimit > 0: RunLines stops silently after running that
  // many lines. MaxExpansion: see ExpandVariables.
  bool ImmediateCommands = true;
  uint64_t LineLimit = 0;
  size_t MaxExpansion = kDefaultMaxExpansion;

 private:
  void Report(uint8_t kind, const std::string& text) const;
  ExpressionReporter Reporter() const;

  // Control flow (scnparser.cc).
  std::optional<FlowMarker> Dispatch(const std::string& command, const LexedLine& lexed,
                                     const std::string& argument);
  std::optional<FlowMarker> RunInclude(const std::string& argument);
  std::optional<FlowMarker> RunIf(const std::string& argument);
  std::optional<FlowMarker> RunBreak(const std::string& argument);
  void RunSet(const std::string& raw_argument);

  // Set-up and immediate commands (scnparser_commands.cc).
  void RunMountFs(const std::string& argument);
  void RunMountBig(const std::string& argument, bool is_new);
  void AddBigMount(const std::string& file_name, const std::string& big_id, bool is_new);
  void RunDisableBh();
  void RunCopy(const std::string& argument);
  void RunMkdir(const std::string& argument);
  void RunRmdir(const std::string& argument);
  void RunFshHashing(const std::string& argument);
  void RunGameType(const std::string& argument);
  void RunWrite(const std::string& argument);

  // Task lines (scnparser_tasks.cc).
  bool HasBigId(const std::string& big_id) const;
  bool MountedFor(const std::string& big_id) const;
  void RunFileTask(uint8_t op, const std::string& argument);
  void RunExtractTask(const std::string& argument);
  void RunDeleteTask(const std::string& argument);

  int32_t big_number_ = -1;  // BIG number of the line being run
  size_t include_depth_ = 0;  // includes the line being run came through; 0 outside RunLines
  size_t includes_made_ = 0;  // in the current RunLines
  TaskIndex task_index_;     // duplicate test over Tasks
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_SCNPARSER_H_
