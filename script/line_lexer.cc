/*
 * Prepares a script line for dispatch: LexLine trims it and drops short and comment lines,
 * CutCommandWord splits a "|" number off the command word, and ParseBigNumber checks that number's
 * range.
 */
#include "script/line_lexer.h"

#include "script/text_helpers.h"

namespace vestrak {

namespace {

// Lines shorter than this, once trimmed, do nothing.
constexpr size_t kMinLineLength = 3;

}  // namespace

std::optional<LexedLine> LexLine(std::string_view raw) {
  const std::string_view line = TrimView(raw);
  if (line.size() < kMinLineLength || line.front() == ';') return std::nullopt;
  LexedLine lexed;
  lexed.line = line;
  const size_t blank = line.find(' ');
  // With no blank the command stays empty, so FindScriptCommand can only match the whole line
  // against its acts-alone rows.
  if (blank == std::string_view::npos) {
    lexed.argument = std::string(line);
  } else {
    lexed.command = std::string(line.substr(0, blank));
    lexed.argument = Trim(line.substr(blank + 1));
  }
  return lexed;
}

CommandWord CutCommandWord(std::string_view command) {
  const size_t bar = command.find('|');
  if (bar == std::string_view::npos) return {std::string(command), std::nullopt};
  return {Trim(command.substr(0, bar)), Trim(command.substr(bar + 1))};
}

std::optional<int32_t> ParseBigNumber(std::string_view number_text) {
  const std::optional<int32_t> number = ParseInt32(number_text);
  // Negative values and values above 99 are refused alike, so both "-1" and "100" give nullopt.
  if (!number || *number < 0 || *number > 99) return std::nullopt;
  return number;
}

}  // namespace vestrak
