/*
 * Checks a script without running it: ScriptChecker reads each line, lexes it as the runner does,
 * and expands its variables with a table that starts from the predefined values and takes each set
 * line in the order of the text, since gotos and ifs are not followed. Includes of existing files
 * are read in place, each path once, so the lines of all files share one running order. Gotos,
 * labels and used variable tokens are gathered during the walk and judged only after every file is
 * read. The findings are then sorted by the order in which file names first appeared, and by line.
 */
#include "script/script_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/file_system.h"
#include "script/command_words.h"
#include "script/endif_scan.h"
#include "script/expression.h"
#include "script/line_lexer.h"
#include "script/script_runner.h"
#include "script/text_helpers.h"

namespace vestrak {

namespace {

// Tested only at the start of each file's first line; the runner's lexer would otherwise take
// these bytes as part of that line's command word.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Includes the check follows: a script that includes itself is read once.
constexpr size_t kMaxCheckedFiles = 256;

// file is the name shown in findings (the script's own name or an include's argument as written).
// line restarts in each file, so order is what lets CheckLoop compare two places across files.
struct Place {
  std::string file;
  size_t line;
  size_t order = 0;  // of the line among all lines read, included files in place
};

std::string Quoted(std::string_view text) {
  // Appended piece by piece: "'" + text trips GCC 12's false -Wrestrict (bug 105329).
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

// set first, then the word of each kCommandWords row: the candidates for an unknown command word.
std::vector<std::string> KnownCommandWords() {
  std::vector<std::string> words{std::string(kSetWord)};
  for (const CommandWordRow& row : kCommandWords) words.emplace_back(row.word);
  return words;
}

// ", did you mean 'x'?" or "".
std::string Suggestion(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string nearest = NearestWord(word, candidates);
  return nearest.empty() ? "" : "; did you mean " + Quoted(nearest) + "?";
}

// The keyword member of each row of a fixed table such as kGameTypeKeywords, in table order, for
// CheckKeyword.
template <size_t N, typename Row>
std::vector<std::string> Keywords(const std::array<Row, N>& rows) {
  std::vector<std::string> words;
  for (const Row& row : rows) words.emplace_back(row.keyword);
  return words;
}

// {"a", "b", "c"} gives "a, b, c"; an empty list gives "".
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// The "$name$" tokens of text.
std::vector<std::string> VariableTokens(std::string_view text) {
  std::vector<std::string> tokens;
  size_t start = text.find('$');
  while (start != std::string_view::npos) {
    const size_t end = text.find('$', start + 1);
    if (end == std::string_view::npos) break;
    const std::string_view inner = text.substr(start + 1, end - start - 1);
    // A pair counts only when the text between the signs is non-empty and holds no space, tab or
    // comma; "$$" is never a token.
    const bool is_name = !inner.empty() && std::none_of(inner.begin(), inner.end(), [](char c) {
      return c == ' ' || c == '\t' || c == ',';
    });
    if (is_name) {
      tokens.emplace_back(text.substr(start, end - start + 1));
      start = text.find('$', end + 1);
    } else {
      // The closing '$' of a rejected pair may open the next one: in "$a b$c$" the pair at 0 and 4
      // is rejected, then 4 and 6 give "$c$".
      start = end;
    }
  }
  return tokens;
}

// Holds the state of one check; CheckScript builds a fresh one per call, and Run moves the
// findings out.
class ScriptChecker {
 public:
  // The predefined names count as set, so a use of one of them is never reported as unset.
  explicit ScriptChecker(const VariableTable& predefined) : variables_(predefined) {
    for (const ScriptVariable& variable : predefined) set_names_.insert(variable.name);
  }

  std::vector<CheckFinding> Run(const std::string& file_name) {
    if (!platform::FileExists(file_name)) {
      Find({file_name, 0}, "file not found; nothing to check");
    } else {
      CheckFile(file_name, file_name);
      CheckLabels();
      CheckVariables();
    }
    std::stable_sort(findings_.begin(), findings_.end(),
                     [this](const CheckFinding& a, const CheckFinding& b) {
                       // Find entered each finding's file, so operator[] only reads here.
                       // stable_sort keeps the order of emission among findings on the same file
                       // and line.
                       const size_t file_a = file_order_[a.file], file_b = file_order_[b.file];
                       return file_a != file_b ? file_a < file_b : a.line < b.line;
                     });
    return std::move(findings_);
  }

 private:
  void Find(const Place& place, std::string text) {
    // emplace keeps a file's first rank; later findings in the same file leave it as it is.
    file_order_.emplace(place.file, file_order_.size());
    findings_.push_back({place.file, place.line, std::move(text)});
  }

  void CheckFile(const std::string& shown_name, const std::string& path) {
    file_order_.emplace(shown_name, file_order_.size());
    // path is what is read; shown_name is what findings report.
    std::vector<std::string> lines = platform::LoadTextLines(path);
    if (!lines.empty() && lines[0].starts_with(kByteOrderMark)) {
      Find({shown_name, 1},
           "starts with a UTF-8 byte-order mark, which hides the first line's command; save "
           "the script as UTF-8 without BOM");
      // Reported once: the rest of the line is checked as it was meant.
      lines[0].erase(0, kByteOrderMark.size());
    }
    // Computed once per file, so finding the endif of every if costs one pass instead of one
    // search per if.
    const std::vector<bool> endif_found = EndifFoundFrom(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t order = lines_read_++;
      // order counts lines over all files read. Only the first occurrence of each trimmed text is
      // kept, which is where CheckLoop and CheckLabels look for a label.
      first_order_.try_emplace(std::string(TrimView(lines[i])), order);
      CheckLine(lines[i], endif_found[i], {shown_name, i + 1, order});
    }
  }

  // endif_found: whether a false if on this line would find its endif.
  void CheckLine(const std::string& line, bool endif_found, const Place& place) {
    const std::optional<LexedLine> lexed = LexLine(line);
    if (!lexed) return;
    // Tokens are gathered from the whole line before any expansion, set lines included.
    for (const std::string& token : VariableTokens(lexed->line)) {
      used_.emplace(token, place);
    }
    if (lexed->command == kSetWord) {
      // A set line is checked from its raw argument: its name must stay literal, and CheckSet
      // expands only the value.
      CheckSet(lexed->argument, place);
      return;
    }
    const std::optional<std::string> argument =
        variables_.Expand(lexed->argument, kDefaultMaxExpansion);
    // Expansion fails only when the text would grow past kDefaultMaxExpansion.
    if (!argument) return;  // the run reports this line itself
    const CommandWord word = CutCommandWord(lexed->command);
    const std::optional<ScriptCommand> command = FindScriptCommand(word.word, *lexed);
    if (!command) {
      CheckIgnoredLine(*lexed, word.word, place);
      return;
    }
    // Looked for in the unexpanded argument, so a semicolon brought in by a variable is not
    // reported.
    if (lexed->argument.find(" ;") != std::string::npos ||
        lexed->argument.find("\t;") != std::string::npos) {
      Find(place, *command == ScriptCommand::kTrace
                      ? "';' in a trace line is no comment: the text after it is printed too; "
                        "put the comment on a line of its own"
                      : "';' after the command is no comment: it and the text after it become "
                        "part of the argument; put the comment on a line of its own");
    }
    // The lines from a label to a goto back to it can be left through these; the
    // goto's own line is no way out of the loop it closes.
    const std::optional<size_t> way_out_before = last_way_out_;
    // Recorded for every such line in any file, so an include counts as a way out even when its
    // file is not read.
    if (*command == ScriptCommand::kIf || *command == ScriptCommand::kBreak ||
        *command == ScriptCommand::kGoto || *command == ScriptCommand::kInclude) {
      last_way_out_ = place.order;
    }
    switch (*command) {
      case ScriptCommand::kIf:
        CheckIf(*argument, endif_found, place);
        break;
      case ScriptCommand::kElse:
        Find(place,
             "else has no effect: after a true test the lines after it run too, after a false "
             "one they are skipped up to endif; use a second if with the opposite test");
        break;
      case ScriptCommand::kGoto:
        // Stored with the expanded label and judged in CheckLabels, since the label may lie
        // further on or in a file read later.
        gotos_.push_back({*argument, place});
        CheckLoop(*argument, way_out_before, place);
        break;
      case ScriptCommand::kInclude:
        CheckInclude(*argument, place);
        break;
      case ScriptCommand::kGameType:
        CheckKeyword(*argument, Keywords(kGameTypeKeywords), "game type", place);
        break;
      case ScriptCommand::kFshHashing:
        CheckKeyword(*argument, Keywords(kFshModeKeywords), "fshhashing mode", place);
        break;
      default:
        break;
    }
  }

  void CheckSet(const std::string& raw_argument, const Place& place) {
    const std::array<std::string, 5> fields = SplitFields(raw_argument, ',');
    const std::string& name = fields[0];
    if (name.empty()) return;
    // Fires for "x", "$x" or "$$": fewer than three characters, or no '$' at either end.
    if (name.size() < 3 || name.front() != '$' || name.back() != '$') {
      Find(place, "variable " + Quoted(name) + " has no '$' signs: every " + Quoted(name) +
                      " in the lines after it is replaced, also inside other words; name it $" +
                      name + "$");
    }
    set_names_.insert(name);
    // The stored value is what the lines after this one in the text see; when expansion fails the
    // variable is set to "".
    const std::optional<std::string> value = variables_.Expand(fields[1], kDefaultMaxExpansion);
    // The run reports what the value's evaluation finds; the check keeps quiet.
    const ExpressionReporter silent = [](MessageKind, const std::string&) {};
    variables_.Set(name, value ? EvaluateExpression(*value, silent).Text() : "");
  }

  // A line whose command word the runner does not know.
  void CheckIgnoredLine(const LexedLine& lexed, const std::string& word, const Place& place) {
    // endif ends the skip of a false if; the runner finds it by searching, not by
    // dispatching it.
    if (lexed.line.find("endif") != std::string_view::npos) return;
    // A line with no command part is kept as a possible label; CheckLabels judges it once every
    // goto is known.
    if (lexed.command.empty()) {
      labels_.push_back({std::string(lexed.line), place});
      return;
    }
    Find(place, "unknown command " + Quoted(word) + ": the line is ignored" +
                    Suggestion(word, KnownCommandWords()));
  }

  void CheckIf(const std::string& test, bool endif_found, const Place& place) {
    // The runner's RunIf returns no marker without one of these operators, so the line does
    // nothing; the endif test is then moot.
    if (test.find("==") == std::string::npos && test.find("!=") == std::string::npos) {
      Find(place,
           "if without a test (== or !=): the line is ignored and the lines after it always run");
      return;
    }
    if (!endif_found) {
      Find(place,
           "if without endif: when the test is false, every line after it to the end of the "
           "script is skipped");
    }
  }

  // A goto whose label lies before it, with no line between them that could lead
  // out (an if, a break, another goto, or an include whose lines might), loops
  // until the run stops at its bound of lines. way_out: the order of the last
  // such line before the goto.
  void CheckLoop(const std::string& label, std::optional<size_t> way_out, const Place& place) {
    // Only lines already read are in first_order_, so a goto to a label further on is never
    // reported as a loop here.
    const auto target = first_order_.find(label);
    if (target == first_order_.end()) return;  // the label comes later, if at all
    // Example: label at order 10, an if at 12, the goto at 15: 12 >= 10, so the loop can be left
    // and nothing is reported.
    if (way_out && *way_out >= target->second) return;
    Find(place, "goto " + Quoted(label) +
                    " can only jump back: no if, break, goto or include lies between the label "
                    "and this line, so a run loops here until it stops after " +
                    std::to_string(kMaxLinesRun) +
                    " lines and applies nothing; lead out of the loop with an if or a break");
  }

  void CheckInclude(const std::string& argument, const Place& place) {
    // Normalized with the same call as the runner's RunInclude, so both look for the same file.
    const std::string path = platform::NormalizePath(argument, false);
    if (!platform::FileExists(path)) {
      Find(place, "include of a file that does not exist: " + path +
                      "; the run warns \"Including failed\" and goes on without it");
      return;
    }
    // Each path is read at most once and no more than kMaxCheckedFiles in all; a repeated include
    // is skipped without a finding, which ends a self-include.
    if (checked_files_.size() >= kMaxCheckedFiles || !checked_files_.insert(path).second) return;
    CheckFile(argument, path);
  }

  void CheckKeyword(const std::string& argument, const std::vector<std::string>& keywords,
                    const std::string& what, const Place& place) {
    // An exact, case-sensitive match; only a miss reaches Suggestion.
    if (std::find(keywords.begin(), keywords.end(), argument) != keywords.end()) return;
    Find(place, "unknown " + what + " " + Quoted(argument) + ": the line is ignored" +
                    Suggestion(argument, keywords) + " (known: " + Joined(keywords) + ")");
  }

  void CheckLabels() {
    std::set<std::string> targets;
    for (const auto& [label, place] : gotos_) {
      targets.insert(label);
      // first_order_ holds every trimmed line, so any line whose text equals the label satisfies
      // the goto.
      if (first_order_.count(label) == 0) {
        Find(place, "goto to a label that no line holds: " + Quoted(label) +
                        "; the run warns \"Label missing\" and goes on with the next line");
      }
    }
    std::vector<std::string> alone;
    // A lone word is compared only with the command words whose rows have acts_alone set.
    for (const CommandWordRow& row : kCommandWords) {
      if (row.acts_alone) alone.emplace_back(row.word);
    }
    for (const auto& [label, place] : labels_) {
      if (targets.count(label) != 0) continue;
      Find(place, Quoted(label) +
                      " is no command and no goto names it as a label: the line does "
                      "nothing" +
                      Suggestion(label, alone));
    }
  }

  void CheckVariables() {
    std::set<std::string> reported;
    // used_ is ordered by token, and equal tokens keep their order of insertion, so the place
    // reported for each name is its first use.
    for (const auto& [name, place] : used_) {
      // reported keeps this to one finding per unset name.
      if (set_names_.count(name) != 0 || !reported.insert(name).second) continue;
      Find(place, "variable " + name + " is used but never set: the text " + name +
                      " stays as it is written");
    }
  }

  // The working table: the predefined values, then each set line's value as the walk reaches it.
  VariableTable variables_;
  std::set<std::string> set_names_;
  std::multimap<std::string, Place> used_;  // first use first
  std::vector<std::pair<std::string, Place>> gotos_;
  std::vector<std::pair<std::string, Place>> labels_;
  // Every trimmed line of every file read, with the order of its first occurrence.
  std::unordered_map<std::string, size_t> first_order_;
  size_t lines_read_ = 0;
  // Kept over all files; CheckLine reads it before updating it for the current line.
  std::optional<size_t> last_way_out_;  // order of the last if, break, goto or include
  std::set<std::string> checked_files_;
  // File name to the rank of its first appearance, the first key of the sort in Run.
  std::map<std::string, size_t> file_order_;
  std::vector<CheckFinding> findings_;
};

// The Levenshtein distance with letter case ignored, kept in a single row of b.size() + 1 cells;
// "Replce" against "replace" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's value at j - 1 before that cell is overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Deletion, insertion, or a match or substitution, whichever is cheapest.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<CheckFinding> CheckScript(const std::string& file_name,
                                      const VariableTable& predefined) {
  return ScriptChecker(predefined).Run(file_name);
}

std::string FormatFinding(const CheckFinding& finding) {
  if (finding.line == 0) return finding.file + ": " + finding.text;
  return finding.file + ":" + std::to_string(finding.line) + ": " + finding.text;
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  // Example: "mountbg" has 7 letters, so the limit is 3. best starts one above it, so only
  // distances of 3 or less can win.
  const size_t limit = std::max<size_t>(2, word.size() / 2);
  std::string nearest;
  size_t best = limit + 1;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(word, candidate);
    // The strict < keeps the earlier candidate on a tie.
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

}  // namespace vestrak
