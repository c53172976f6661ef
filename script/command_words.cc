#include "script/command_words.h"

namespace vestrak {

std::optional<ScriptCommand> FindScriptCommand(std::string_view word, const LexedLine& lexed) {
  for (const CommandWordRow& row : kCommandWords) {
    if (row.word == word) return row.command;
  }
  // A word that is the whole line has no blank, so its command word is empty and
  // no row above matched it.
  for (const CommandWordRow& row : kCommandWords) {
    if (row.acts_alone && row.word == lexed.line) return row.command;
  }
  return std::nullopt;
}

}  // namespace vestrak
