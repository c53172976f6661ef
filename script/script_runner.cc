// Loading, control flow, line preparation and dispatch, and variables.
#include "script/script_runner.h"

#include <array>
#include <iterator>

#include "base/error.h"
#include "base/kept_spellings.h"
#include "base/text_replace.h"
#include "platform/file_system.h"
#include "script/command_words.h"
#include "script/endif_scan.h"
#include "script/label_index.h"
#include "script/text_helpers.h"

namespace vestrak {

namespace {

// A name and the expression Initialize evaluates for it.
struct PredefinedVariable {
  const char* name;
  const char* expression;
};

// The games' installation folders and the user's documents folder, in the order
// in which they are defined and applied.
constexpr std::array<PredefinedVariable, 6> kPredefinedVariables = {{
    {"$dir_fifa2005$", "registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA 2005:Install Dir}"},
    {"$dir_uefa2005$",
     "registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\UEFA Champions League 2004 - 2005:"
     "Install Dir}"},
    {"$dir_tcm2005$",
     "registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\TOTAL CLUB MANAGER 2005:Install Dir}"},
    {"$mydocumentsfolder$",
     "registry{HKEY_CURRENT_USER:Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     "Shell Folders:Personal}"},
    {"$dir_fifa06$", "registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA 06:Install Dir}"},
    {"$dir_fm06$", "registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA Manager 06:Install Dir}"},
}};

// Reported by ExecuteLine and RunSet when an expansion fails; the line is then skipped.
constexpr char kExpansionTooLong[] = "Line too long after expanding variables";

// What an include that went past a bound adds to its report.
constexpr char kIncludeLoopHint[] =
    "check for a script that includes itself, directly or through another";

// The if operators become single control characters before the sides are cut,
// so that quotes can protect an operator inside a side.
constexpr char kEqualsMark = '\x02';
constexpr char kDiffersMark = '\x03';

}  // namespace

// -1 after a warning when the text does not parse; ExecuteLine stores the result as big_number_.
int32_t BigNumberOrReport(const std::string& number_text, MessageSink* sink) {
  if (std::optional<int32_t> number = ParseBigNumber(number_text)) return *number;
  ReportTo(sink, MessageKind::kWarning, "Invalid big number: zdata_" + number_text + ".big");
  return -1;
}

void ScriptRunner::Report(MessageKind kind, const std::string& text) const {
  ReportTo(sink_, kind, text);
}

ExpressionReporter ScriptRunner::Reporter() const {
  // The returned function holds this, so it must not outlive the runner.
  return [this](MessageKind kind, const std::string& text) { Report(kind, text); };
}

void ScriptRunner::Initialize() {
  // Cleared first, so a second Initialize starts again from the six predefined values.
  variables.clear();
  Report(MessageKind::kHeading, kept::kInitializingParser);
  Report(MessageKind::kSuspend, "");
  try {
    for (const PredefinedVariable& predefined : kPredefinedVariables) {
      // In table order; when an evaluation throws, the variables set before it stay.
      variables.Set(predefined.name, Evaluate(predefined.expression).Text());
    }
  } catch (...) {
    // The error goes on to the caller; the output must not stay switched off.
    Report(MessageKind::kResume, "");
    throw;
  }
  Report(MessageKind::kResume, "");
}

void ScriptRunner::RunFile(const std::string& file_name) {
  if (!platform::FileExists(file_name)) {
    Report(MessageKind::kWarning, "File not found: " + file_name);
    return;
  }
  Report(MessageKind::kHeading, "Loading " + file_name);
  // loaded_lines is what RunLines grows when includes insert lines.
  loaded_lines = platform::LoadTextLines(file_name);
  RunLines(loaded_lines);
  // A run stopped by StopEndlessRun has dropped its tasks, so stopped_ keeps "Script done" from
  // being reported.
  if (plan.tasks.empty() && !stopped_) Report(MessageKind::kNote, "Script done: " + file_name);
}

void ScriptRunner::RunLines(std::vector<std::string>& lines) {
  // depths[i]: how many includes brought lines[i] in; kept beside lines because
  // goto may jump in and out of included lines.
  std::vector<size_t> depths(lines.size(), 0);
  // Sets include_depth_ back to 0 on every way out, including errors raised by LoadTextLines.
  struct DepthReset {
    size_t& depth;
    ~DepthReset() { depth = 0; }
  } reset{include_depth_};
  includes_made_ = 0;
  stopped_ = false;
  size_t included_lines = 0;
  // Built lazily over lines; Invalidate after an include, since inserted lines shift the indexes.
  LabelIndex labels;
  uint64_t lines_run = 0;
  std::optional<std::string> loop_label;  // of the last goto taken
  for (size_t i = 0; i < lines.size(); ++i) {
    // line_limit is checked first and ends the run without a report; max_lines_run ends it with
    // StopEndlessRun.
    if (line_limit != 0 && lines_run >= line_limit) return;
    if (lines_run >= max_lines_run) {
      StopEndlessRun(loop_label);
      return;
    }
    ++lines_run;
    // Set before the line runs so that RunInclude judges the depth of this very line.
    include_depth_ = depths[i];
    const std::optional<FlowMarker> marker = ExecuteLine(lines[i]);
    if (!marker) continue;
    if (marker->keyword == "goto") {
      if (std::optional<size_t> target = labels.Find(lines, marker->argument)) {
        // The loop's ++i then moves past the found index; loop_label names the loop in
        // StopEndlessRun's report.
        i = *target;
        loop_label = marker->argument;
      } else {
        Report(MessageKind::kWarning, "Label missing: " + marker->argument);
      }
    } else if (marker->keyword == "include") {
      std::vector<std::string> included = platform::LoadTextLines(marker->argument);
      // Written as a subtraction so it cannot overflow: included_lines never exceeds
      // kMaxIncludedLines. Example: with 999,990 lines already in, a file of 20 is refused, since
      // 20 > 10.
      if (included.size() > kMaxIncludedLines - included_lines) {
        Report(MessageKind::kWarning, "Including failed: " + marker->argument + ": more than " +
                                          std::to_string(kMaxIncludedLines) +
                                          " lines included in this run; " + kIncludeLoopHint);
        continue;
      }
      included_lines += included.size();
      const auto after = static_cast<std::ptrdiff_t>(i) + 1;
      // The included lines go right after the include line, so they run next, each one level
      // deeper than its includer.
      depths.insert(depths.begin() + after, included.size(), depths[i] + 1);
      lines.insert(lines.begin() + after, std::make_move_iterator(included.begin()),
                   std::make_move_iterator(included.end()));
      labels.Invalidate();
    } else if (marker->keyword == "if" && marker->argument == "false") {
      // The index returned is the place to resume from; the loop's ++i moves past it.
      i = SkipToEndif(lines, i);
    } else if (marker->keyword == "break") {
      // Included lines sit in the same vector, so a break ends the whole run, outer files
      // included.
      return;
    }
    // ("if", "true") and ("else", ""): else only marks a place; the lines after
    // it run after a true test and are skipped with the rest after a false one.
  }
}

std::optional<FlowMarker> ScriptRunner::ExecuteLine(const std::string& line) {
  const std::optional<LexedLine> lexed = LexLine(line);
  if (!lexed) return std::nullopt;
  // A set line skips the expansion of its whole argument: RunSet expands only the value, so the
  // name stays literal.
  if (lexed->command == kSetWord) {
    RunSet(lexed->argument);
    return std::nullopt;
  }
  std::optional<std::string> argument = variables.Expand(lexed->argument, max_expansion);
  if (!argument) {
    Report(MessageKind::kWarning, kExpansionTooLong);
    return std::nullopt;
  }
  CommandWord command = CutCommandWord(lexed->command);
  // Set for every line, -1 when the command word carries no number.
  big_number_ = command.number_text ? BigNumberOrReport(*command.number_text, sink_) : -1;
  return Dispatch(command.word, *lexed, *argument);
}

std::optional<FlowMarker> ScriptRunner::Dispatch(const std::string& command, const LexedLine& lexed,
                                                 const std::string& argument) {
  const std::optional<ScriptCommand> found = FindScriptCommand(command, lexed);
  // A line with an unknown command word does nothing and reports nothing here.
  if (!found) return std::nullopt;
  switch (*found) {
    case ScriptCommand::kReplace:
      RunFileTask(TaskOp::kReplace, argument);
      break;
    case ScriptCommand::kAdd:
      RunFileTask(TaskOp::kAdd, argument);
      break;
    case ScriptCommand::kAddOrReplace:
      RunFileTask(TaskOp::kAddOrReplace, argument);
      break;
    case ScriptCommand::kExtract:
      RunExtractTask(argument);
      break;
    case ScriptCommand::kDelete:
      RunDeleteTask(argument);
      break;
    case ScriptCommand::kMountFs:
      RunMountFs(argument);
      break;
    case ScriptCommand::kMountBig:
      RunMountBig(argument, false);
      break;
    case ScriptCommand::kCreateBig:
      RunMountBig(argument, true);
      break;
    case ScriptCommand::kDisableBh:
      RunDisableBh();
      break;
    case ScriptCommand::kCopy:
      RunCopy(argument);
      break;
    case ScriptCommand::kInclude:
      return RunInclude(argument);
    case ScriptCommand::kTrace:
      Report(MessageKind::kTrace, argument);
      break;
    case ScriptCommand::kBreak:
      // A break that is the whole line reports its own word, unexpanded.
      return RunBreak(command == "break" ? argument : "break");
    case ScriptCommand::kIf:
      return RunIf(argument);
    case ScriptCommand::kElse:
      return FlowMarker{"else", ""};
    case ScriptCommand::kGoto:
      return FlowMarker{"goto", argument};
    case ScriptCommand::kMkdir:
      RunMkdir(argument);
      break;
    case ScriptCommand::kRmdir:
      RunRmdir(argument);
      break;
    case ScriptCommand::kFshHashing:
      RunFshHashing(argument);
      break;
    case ScriptCommand::kFshHash:
      plan.fsh_hash = argument;
      break;
    case ScriptCommand::kGameType:
      RunGameType(argument);
      break;
    case ScriptCommand::kWrite:
      RunWrite(argument);
      break;
  }
  return std::nullopt;
}

std::optional<FlowMarker> ScriptRunner::RunInclude(const std::string& argument) {
  // With immediate commands off, include neither reports nothing nor counts.
  if (!immediate_commands) return std::nullopt;
  const std::string name = platform::NormalizePath(argument, false);
  // The bounds are checked before the file is looked for; includes_made_ counts only includes that
  // go ahead.
  if (include_depth_ >= kMaxIncludeDepth) {
    Report(MessageKind::kWarning, "Including failed: " + name + ": more than " +
                                      std::to_string(kMaxIncludeDepth) + " nested includes; " +
                                      kIncludeLoopHint);
    return std::nullopt;
  }
  if (includes_made_ >= kMaxIncludes) {
    Report(MessageKind::kWarning, "Including failed: " + name + ": more than " +
                                      std::to_string(kMaxIncludes) + " includes in this run; " +
                                      kIncludeLoopHint);
    return std::nullopt;
  }
  if (platform::FileExists(name)) {
    Report(MessageKind::kNote, "Including " + name);
    ++includes_made_;
    return FlowMarker{"include", name};
  }
  Report(MessageKind::kWarning, "Including failed: " + name + " not found");
  return std::nullopt;
}

void ScriptRunner::StopEndlessRun(const std::optional<std::string>& loop_label) {
  std::string text = "Script stopped after " + std::to_string(max_lines_run) + " lines";
  if (loop_label) {
    text += ": the loop through the label " + *loop_label +
            " does not end; lead out of it with an if or a break";
  }
  Report(MessageKind::kFatal, text + ". No task of this run is applied");
  // Drops every task collected so far, so a run that loops applies nothing.
  builder_.DropTasks();
  stopped_ = true;
}

std::optional<FlowMarker> ScriptRunner::RunBreak(const std::string& argument) {
  Report(MessageKind::kBreak, argument);
  return FlowMarker{"break", ""};
}

std::optional<FlowMarker> ScriptRunner::RunIf(const std::string& argument) {
  // Neither replacement grows the text, so the size limit never applies.
  std::string text = *ReplaceAll(argument, "==", std::string(1, kEqualsMark), kNoSizeLimit);
  text = *ReplaceAll(text, "!=", std::string(1, kDiffersMark), kNoSizeLimit);

  bool equality = true;
  // Any count other than two (no "==", or more than one) falls through to the "!=" attempt; if
  // that fails too, the line returns no marker.
  std::vector<std::string> sides = ExtractParts(text, std::string(1, kEqualsMark), 3);
  if (sides.size() != 2) {
    equality = false;
    sides = ExtractParts(text, std::string(1, kDiffersMark), 3);
    if (sides.size() != 2) return std::nullopt;
  }
  const std::string left = Evaluate(sides[0]).Text();
  const std::string right = Evaluate(sides[1]).Text();
  // Example: "a==b" gives equality true and left differs from right, so the result is false;
  // "a!=b" gives (false) == false, which is true.
  const bool result = (left == right) == equality;
  Report(MessageKind::kNote, "\"" + left + (equality ? " == " : " != ") + right + "\" is " +
                                 (result ? "true" : "false"));
  return FlowMarker{"if", result ? "true" : "false"};
}

void ScriptRunner::RunSet(const std::string& raw_argument) {
  const std::array<std::string, 5> fields = SplitFields(raw_argument, ',');
  const std::string& name = fields[0];
  // The name is used as written; only the value is expanded, then evaluated. On failure the
  // variable keeps its old value.
  const std::optional<std::string> value = variables.Expand(fields[1], max_expansion);
  if (!value) {
    Report(MessageKind::kWarning, kExpansionTooLong);
    return;
  }
  variables.Set(name, Evaluate(*value).Text());
}

std::string ScriptRunner::ExpandVariables(const std::string& text) const {
  // Unlike ExecuteLine and RunSet, which report and skip, this raises when expansion fails.
  std::optional<std::string> expanded = variables.Expand(text, max_expansion);
  if (!expanded) {
    throw Error("expanding variables: the text would grow past " + std::to_string(max_expansion) +
                " bytes");
  }
  return std::move(*expanded);
}

ExpressionValue ScriptRunner::Evaluate(const std::string& expression) const {
  return EvaluateExpression(expression, Reporter());
}

std::string ScriptRunner::Dump() const {
  // write_bh prints as 0 or 1 and fsh_mode as its number, so the dump compares as plain text.
  std::string out = "fsdir " + plan.fs_dir + "\ngametype " + plan.game_type + "\nwritebh " +
                    std::to_string(plan.write_bh ? 1 : 0) + "\nfshmode " +
                    std::to_string(static_cast<int>(plan.fsh_mode)) + "\nfshhash " + plan.fsh_hash +
                    "\n";
  for (const BigMount& mount : plan.big_mounts) {
    out += "mount " + mount.file_name + " id=" + mount.big_id +
           " new=" + std::to_string(mount.is_new ? 1 : 0) + "\n";
  }
  for (const Task& task : plan.tasks) out += "task " + DescribeTask(task) + "\n";
  for (const ScriptVariable& variable : variables) {
    out += "var " + variable.name + "=" + variable.value + "\n";
  }
  return out;
}

}  // namespace vestrak
