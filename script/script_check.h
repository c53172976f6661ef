// The script check behind `vestrak --check <script>`: reads a script and the
// scripts it includes without running any command or task, and finds every line
// that a run would silently ignore or misread. It knows the command words through
// the runner's own tables (script/command_words.h).
//
// What it finds: a byte-order mark; unknown command words (with the nearest known
// one); unknown gametype and fshhashing keywords; if lines without a test; else
// (it has no effect); an if whose endif is missing; lines that are neither command
// nor the label of a goto; gotos to labels that are missing; gotos that can only
// jump back (no if, break, other goto or include between the label and the goto);
// includes of files that do not exist; end-of-line comments, in trace lines too;
// variables used but never set; variable names without "$" signs.
//
// The check costs about the length of the script: the names of the variables are
// looked up through a trie, the endif of every if is found in one pass per file.
//
// Variables are expanded as far as the check can know them: the predefined values
// it is given and the values of set lines taken in the order of the text (set
// values are evaluated as expressions, which may read the registry or test a path,
// but never change anything).
#ifndef VESTRAK_SCRIPT_SCRIPT_CHECK_H_
#define VESTRAK_SCRIPT_SCRIPT_CHECK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "script/variables.h"

namespace vestrak {

struct CheckFinding {
  std::string file;  // as the script or its include line names it
  size_t line = 0;   // 1-based; 0 for the file as a whole
  std::string text;

  bool operator==(const CheckFinding&) const = default;
};

// The findings for the script file_name, in order of file and line. predefined:
// the runner's predefined variables (ScriptRunner::Initialize). Raises what the
// platform raises when an existing file cannot be read.
std::vector<CheckFinding> CheckScript(const std::string& file_name,
                                      const VariableTable& predefined);

// "file:line: text" (or "file: text" for line 0).
std::string FormatFinding(const CheckFinding& finding);

// The word of candidates nearest to word by edit distance, letter case ignored;
// "" when none is within half of word's length (at least 2).
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_SCRIPT_CHECK_H_
