// The preparation every script line goes through before it is dispatched: trim,
// comment and short-line test, the command word and its argument text, and the
// BIG number that may follow the command word after a "|". Expansion of the
// argument text is the parser's, since it needs the variables.
#ifndef VESTRAK_SCRIPT_LINE_LEXER_H_
#define VESTRAK_SCRIPT_LINE_LEXER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrak {

struct LexedLine {
  std::string_view line;  // the trimmed line: a view into the text given to LexLine
  std::string command;    // text before the first blank; "" when the line has none
  std::string argument;   // the rest after the command word, trimmed; the whole
                          // line when it has no blank
};

// nullopt for a line that is ignored: shorter than 3 characters once trimmed, or
// a comment (its first character ";"). Only a blank (code 32) ends the command
// word; a tab does not.
std::optional<LexedLine> LexLine(std::string_view raw);

// A command word "-a|5" is cut at its first "|": the word becomes "-a" (trimmed)
// and number_text the trimmed rest ("5"). A word without "|" is left alone and
// number_text is nullopt.
struct CommandWord {
  std::string word;
  std::optional<std::string> number_text;
};
CommandWord CutCommandWord(std::string_view command);

// The BIG number of a number text: its value when it is a decimal integer from 0
// to 99, else nullopt (the caller reports it and uses -1).
std::optional<int32_t> ParseBigNumber(std::string_view number_text);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_LINE_LEXER_H_
