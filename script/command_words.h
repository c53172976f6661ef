// The words the script runner knows: the command words it dispatches on and the
// keywords of gametype and fshhashing. The runner dispatches through these tables
// and the script check (script/script_check.h) reads the same ones, so a word the
// runner learns is known to the check at once.
#ifndef VESTRAK_SCRIPT_COMMAND_WORDS_H_
#define VESTRAK_SCRIPT_COMMAND_WORDS_H_

#include <array>
#include <optional>
#include <string_view>

#include "script/line_lexer.h"
#include "tasks/task.h"

namespace vestrak {

enum class ScriptCommand {
  kReplace,
  kAdd,
  kAddOrReplace,
  kExtract,
  kDelete,
  kMountFs,
  kMountBig,
  kCreateBig,
  kDisableBh,
  kCopy,
  kInclude,
  kTrace,
  kBreak,
  kIf,
  kElse,
  kGoto,
  kMkdir,
  kRmdir,
  kFshHashing,
  kFshHash,
  kGameType,
  kWrite,
};

struct CommandWordRow {
  std::string_view word;
  ScriptCommand command;
  bool acts_alone;  // also acts when the word is the whole line (no argument)
};

// In the order the runner tests them.
inline constexpr std::array<CommandWordRow, 22> kCommandWords = {{
    {"-r", ScriptCommand::kReplace, false},
    {"-a", ScriptCommand::kAdd, false},
    {"-ar", ScriptCommand::kAddOrReplace, false},
    {"-e", ScriptCommand::kExtract, false},
    {"-del", ScriptCommand::kDelete, false},
    {"mountfs", ScriptCommand::kMountFs, false},
    {"mountbig", ScriptCommand::kMountBig, false},
    {"createbig", ScriptCommand::kCreateBig, false},
    {"disablebh", ScriptCommand::kDisableBh, true},
    {"copy", ScriptCommand::kCopy, false},
    {"include", ScriptCommand::kInclude, false},
    {"trace", ScriptCommand::kTrace, false},
    {"break", ScriptCommand::kBreak, true},
    {"if", ScriptCommand::kIf, false},
    {"else", ScriptCommand::kElse, true},
    {"goto", ScriptCommand::kGoto, false},
    {"mkdir", ScriptCommand::kMkdir, false},
    {"rmdir", ScriptCommand::kRmdir, false},
    {"fshhashing", ScriptCommand::kFshHashing, false},
    {"fshhash", ScriptCommand::kFshHash, false},
    {"gametype", ScriptCommand::kGameType, false},
    {"write", ScriptCommand::kWrite, false},
}};

// set is taken before variables are expanded and before the command word is cut
// at "|", so it is no row of the table: only the exact word "set" defines a variable.
inline constexpr std::string_view kSetWord = "set";

// The command of a prepared line: the row whose word equals word (the command
// word cut at "|"), else a row that acts alone when the whole line is its word;
// nullopt when the runner ignores the line.
std::optional<ScriptCommand> FindScriptCommand(std::string_view word, const LexedLine& lexed);

struct FshModeKeyword {
  std::string_view keyword;
  FshHashing mode;
};

inline constexpr std::array<FshModeKeyword, 6> kFshModeKeywords = {{
    {"off", FshHashing::kOff},
    {"retrieve_only", FshHashing::kRetrieveOnly},
    {"retrieve_and_random", FshHashing::kRetrieveAndRandom},
    {"random_only", FshHashing::kRandomOnly},
    {"group_random_only", FshHashing::kGroupRandomOnly},
    {"group_retrieve_and_random", FshHashing::kGroupRetrieveAndRandom},
}};

struct GameTypeKeyword {
  std::string_view keyword;
  std::string_view report;
};

inline constexpr std::array<GameTypeKeyword, 4> kGameTypeKeywords = {{
    {"fifa2005", "Game type is set to FIFA 2005"},
    {"fifa06", "Game type is set to FIFA 06"},
    {"fm06", "Game type is set to FIFA Manager 06"},
    {"uefa2005", "Game type is set to UEFA CL 04/05"},
}};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_COMMAND_WORDS_H_
