// The script check: each kind of line a run ignores or misreads is found with its
// file and line, and a script the runner reads as meant gives no finding.
#include "script/script_check.h"

#include <gtest/gtest.h>

#include "script/command_words.h"
#include "script_test_util.h"

namespace vestrak::testing {
namespace {

// Writes the script to s.txt and checks it with $dir_fifa06$ given as a known variable, so a
// script using that variable gets no never-set finding.
class ScriptCheckTest : public ::testing::Test {
 protected:
  // The findings for script as "line: text", file names left out.
  std::vector<std::string> Check(const std::string& script) {
    // CheckScript reads the script from disk by its name, so the file has to be written first.
    temp_.Write("s.txt", script);
    std::vector<std::string> lines;
    for (const CheckFinding& finding : CheckScript("s.txt", {{"$dir_fifa06$", "C:\\FIFA 06\\"}})) {
      lines.push_back(std::to_string(finding.line) + ": " + finding.text);
    }
    return lines;
  }

  ScriptWorkspace temp_;
};

// Here the goto :retry loop raises no finding because an if lies between the label and the goto.
// :skip and :retry are both named by a goto, so neither counts as a line that does nothing.
TEST_F(ScriptCheckTest, CleanScriptHasNoFinding) {
  temp_.Write("more.txt", "trace included\n");
  EXPECT_TRUE(Check("; a comment\n"
                    "set $fs$, fs\n"
                    "mountfs $fs$\n"
                    "gametype fm06\n"
                    "fshhashing group_random_only\n"
                    "if $dir_fifa06$ == \n"
                    "  goto :skip\n"
                    "endif\n"
                    "include more.txt\n"
                    "-a|3 data[slash]x.txt|c, mods\\x.txt\n"
                    ":skip\n"
                    ":retry\n"
                    "if exists{$fs$} == false\n"
                    "  goto :retry\n"
                    "endif\n"
                    "trace a; b\n"
                    "disablebh\n"
                    "break\n")
                  .empty());
}

// Only the first finding of each script is compared; a script may yield further findings.
TEST_F(ScriptCheckTest, FindsEachKindOfIgnoredOrMisreadLine) {
  struct Case {
    const char* script;
    const char* finding;  // the first finding, "line: text"
  };
  const Case cases[] = {
      {"mountFS fs\n",
       "1: unknown command 'mountFS': the line is ignored; did you mean 'mountfs'?"},
      {"trace x\n-rr a, b\n", "2: unknown command '-rr': the line is ignored; did you mean '-r'?"},
      {"sett $x$, 1\n", "1: unknown command 'sett': the line is ignored; did you mean 'set'?"},
      {"gametype fifa07\n",
       "1: unknown game type 'fifa07': the line is ignored; did you mean 'fifa06'? (known: "
       "fifa2005, fifa06, fm06, uefa2005)"},
      {"fshhashing retrieve\n",
       "1: unknown fshhashing mode 'retrieve': the line is ignored (known: off, retrieve_only, "
       "retrieve_and_random, random_only, group_random_only, group_retrieve_and_random)"},
      {"if exists{x}\nendif\n",
       "1: if without a test (== or !=): the line is ignored and the lines after it always run"},
      {"if a == b\ntrace x\n",
       "1: if without endif: when the test is false, every line after it to the end of the "
       "script is skipped"},
      {"if a == b\nelse\nendif\n",
       "2: else has no effect: after a true test the lines after it run too, after a false one "
       "they are skipped up to endif; use a second if with the opposite test"},
      {"goto :end\n:ende\n",
       "1: goto to a label that no line holds: ':end'; the run warns \"Label missing\" and goes "
       "on with the next line"},
      {"trace x\n:unused\n",
       "2: ':unused' is no command and no goto names it as a label: the "
       "line does nothing"},
      {"disableBH\n",
       "1: 'disableBH' is no command and no goto names it as a label: the line "
       "does nothing; did you mean 'disablebh'?"},
      {"-del x.dat ; old file\n",
       "1: ';' after the command is no comment: it and the text after it become part of the "
       "argument; put the comment on a line of its own"},
      {"trace adding the kit ; an end-of-line comment\n",
       "1: ';' in a trace line is no comment: the text after it is printed too; put the comment "
       "on a line of its own"},
      {":a\nset $l$, :a\ntrace x\ngoto $l$\n",
       "4: goto ':a' can only jump back: no if, break, goto or include lies between the label "
       "and this line, so a run loops here until it stops after 10000000 lines and applies "
       "nothing; lead out of the loop with an if or a break"},
      {"\xEF\xBB\xBFmountfs fs\n",
       "1: starts with a UTF-8 byte-order mark, which hides the first line's command; save the "
       "script as UTF-8 without BOM"},
      {"mountfs $fs$\n",
       "1: variable $fs$ is used but never set: the text $fs$ stays as it is "
       "written"},
      {"set fs, data\n",
       "1: variable 'fs' has no '$' signs: every 'fs' in the lines after it is replaced, also "
       "inside other words; name it $fs$"},
  };
  // SCOPED_TRACE attaches the script to every failure in this pass. If findings is empty,
  // ASSERT_FALSE returns from the whole test body, so the remaining cases are not checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::vector<std::string> findings = Check(c.script);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0], c.finding);
  }
}

// The expected path joins the variable's directory and the file name with the platform separator
// in place of the script's backslash.
TEST_F(ScriptCheckTest, IncludeOfAMissingFileNamesItsFullPath) {
  const std::vector<std::string> findings = Check("set $d$, sub\ninclude $d$\\missing.txt\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0], "2: include of a file that does not exist: " + temp_.Dir() + "sub" +
                             platform::kSeparator +
                             "missing.txt; the run warns \"Including failed\" and goes on "
                             "without it");
}

// s.txt and inc.txt include each other, yet each file is checked once. The single finding
// therefore appears once, under inc.txt's own name and line.
TEST_F(ScriptCheckTest, IncludedScriptsAreCheckedUnderTheirOwnNameAndOnlyOnce) {
  temp_.Write("inc.txt", "include s.txt\nmountbigg x.big, a\n");
  temp_.Write("s.txt", "include inc.txt\n");
  const std::vector<CheckFinding> findings = CheckScript("s.txt", {});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(FormatFinding(findings[0]),
            "inc.txt:2: unknown command 'mountbigg': the line is ignored; did you mean "
            "'mountbig'?");
}

// A missing script gives one finding, and FormatFinding shows it with no line number.
TEST_F(ScriptCheckTest, MissingScriptIsOneFindingWithoutLine) {
  const std::vector<CheckFinding> findings = CheckScript("nothing.txt", {});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(FormatFinding(findings[0]), "nothing.txt: file not found; nothing to check");
}

// The check and the runner share one table: every word of it is known to both.
TEST(CommandWordsTest, EveryWordOfTheTableIsFoundAndActsAloneOnlyWhereMarked) {
  // Each word, followed by an argument, must lex and resolve to its row's command. The dereference
  // of LexLine's result assumes every word with " x" is long enough to lex.
  for (const CommandWordRow& row : kCommandWords) {
    SCOPED_TRACE(std::string(row.word));
    const std::string with_argument = std::string(row.word) + " x";
    const LexedLine lexed = *LexLine(with_argument);
    EXPECT_EQ(FindScriptCommand(CutCommandWord(lexed.command).word, lexed), row.command);
    // The lexed line views its text, which must outlive it.
    const std::string alone = std::string(row.word) + "   ";
    const std::optional<LexedLine> alone_lexed = LexLine(alone);
    if (!alone_lexed) continue;  // too short to be a line
    // With only blanks after the word, the lookup with an empty argument finds a command only for
    // rows marked acts_alone.
    EXPECT_EQ(FindScriptCommand("", *alone_lexed).has_value(), row.acts_alone);
  }
}

}  // namespace
}  // namespace vestrak::testing
