// Loading, control flow, line preparation, variables and expressions.
#include "script/scnparser.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "script/text_helpers.h"
#include "script_test_util.h"

namespace vestrak {
namespace {

using testing::ParserTest;

// One case of the flow table: a script text and the exact reports Run must return for it, written
// as the expected strings show them, while what is only streamed into failure messages to name the
// case.
struct ScriptCase {
  const char* what;
  std::string script;
  std::string reports;
};

// Adds nothing to ParserTest and only groups the control-flow tests under their own name.
class FlowTest : public ParserTest {};

TEST_F(FlowTest, ScriptsReportWhatTheirFlowReaches) {
  // In the loop case the run passes :top twice: with $n$ at 0, "0 == 1" is false, so the lines up
  // to endif are skipped, set makes $n$ 1, and goto returns to :top; now "1 == 1" is true and
  // break ends the run. The goto cases also show that the matched target line itself never runs,
  // only the lines after it.
  const ScriptCase cases[] = {
      {"comments, short and blank lines", "  ; trace no\nif\n\n\t\ntrace yes", "3 yes\n"},
      {"unknown word, tab is no blank, trace alone",
       "frobnicate x\ntrace\thello\ntrace\ntrace  \nmountfs", ""},
      {"break alone", "trace a\nbreak\ntrace b", "3 a\n6 break\n"},
      {"break with text", "break stop here\ntrace b", "6 stop here\n"},
      {"goto forward", "goto :end\ntrace skipped\n:end\ntrace after", "3 after\n"},
      {"goto finds the first trimmed line from the top, even a command",
       "goto trace x\ntrace x\ntrace y", "3 y\n"},
      {"goto to a missing label goes on", "goto nowhere\ntrace next",
       "4 Label missing: nowhere\n3 next\n"},
      {"goto argument is a variable", "set $l$, :here\ngoto $l$\ntrace skipped\n:here\ntrace after",
       "3 after\n"},
      {"goto above loops until a test leads out",
       "set $n$, 0\n:top\ntrace pass $n$\nif $n$ == 1\nbreak\nendif\nset $n$, 1\ngoto :top",
       "3 pass 0\n2 \"0 == 1\" is false\n3 pass 1\n2 \"1 == 1\" is true\n6 break\n"},
      {"false if skips past a nested if to the outer endif",
       "if a == b\ntrace no1\nif c == c\ntrace no2\nendif\ntrace no3\nendif\ntrace yes",
       "2 \"a == b\" is false\n3 yes\n"},
      {"an if line that contains endif skips nothing", "if a == b endif\ntrace runs",
       "2 \"a == b endif\" is false\n3 runs\n"},
      {"'if ' inside a word or comment counts for nesting",
       "if a != a\n;motif here\nendif\ntrace no\nendif\ntrace yes",
       "2 \"a != a\" is false\n3 yes\n"},
      {"false if without endif ends the run", "if 1 != 1\ntrace no", "2 \"1 != 1\" is false\n"},
      {"single equals sign is no operator", "if a = b\ntrace yes", "3 yes\n"},
      {"an empty side is no test", "if == b\ntrace yes", "3 yes\n"},
      {"else has no effect after a true test", "if a == a\ntrace t\nelse\ntrace e\nendif",
       "2 \"a == a\" is true\n3 t\n3 e\n"},
      {"else is skipped with the rest after a false test",
       "if a == b\ntrace t\nelse\ntrace e\nendif\ntrace end", "2 \"a == b\" is false\n3 end\n"},
      {"sides are evaluated", "if integer{ 007 } == string{7}\ntrace yes",
       "2 \"7 == 7\" is true\n3 yes\n"},
      {"comparison is case-sensitive", "if A == a\ntrace no\nendif", "2 \"A == a\" is false\n"},
      {"bad BIG number is reported for any command word", "trace|x hello\ntrace|5 world",
       "4 Invalid big number: zdata_x.big\n3 hello\n3 world\n"},
      {"the command word is never expanded", "set tr, XX\ntrace tr", "3 XX\n"},
  };
  // All cases share one parser_, so Variables is cleared before each case. Without this, a
  // variable such as tr from one case would rewrite the argument text of every later case.
  for (const ScriptCase& c : cases) {
    parser_.Variables.clear();
    // The case label and the script are streamed after a mismatch, so a failure names the case
    // that broke.
    EXPECT_EQ(Run(c.script), c.reports) << c.what << "\n" << c.script;
  }
}

// ExecuteLine runs a single line and hands back the kind of flow change and its argument for the
// caller to act on. A line that changes no flow gets no marker, and so does an include whose file
// is missing.
TEST_F(FlowTest, ExecuteLineHandsBackTheMarkers) {
  // The include case expects the argument resolved to the file's full path under the workspace, so
  // the file has to exist before ExecuteLine is called.
  temp_.Write("inc.txt", "trace x");
  const std::pair<std::string, std::optional<FlowMarker>> cases[] = {
      {"goto :x", FlowMarker{"goto", ":x"}},
      {"include inc.txt", FlowMarker{"include", temp_.Dir() + "inc.txt"}},
      {"if a == a", FlowMarker{"if", "true"}},
      {"if a != a", FlowMarker{"if", "false"}},
      {"else", FlowMarker{"else", ""}},
      {"break", FlowMarker{"break", ""}},
      {"trace x", std::nullopt},
      {"include missing.txt", std::nullopt},
  };
  // The if markers carry the test's result as the text "true" or "false", not as a bool.
  for (const auto& [line, marker] : cases) {
    EXPECT_EQ(parser_.ExecuteLine(line), marker) << line;
  }
}

// a.txt runs where its include stands and b.txt runs inside it. b.txt's own goto :out skips "trace
// jumped", then a2 runs. The outer script's goto :inb then finds the label among the included
// lines and runs "trace jumped" and break, so "trace never" never runs.
TEST_F(FlowTest, IncludedLinesRunInPlaceAndTheirLabelsAreFound) {
  temp_.Write("a.txt", "trace a1\ninclude b.txt\ntrace a2\n");
  temp_.Write("b.txt", "trace b1\ngoto :out\n:inb\ntrace jumped\nbreak\n:out\n");
  EXPECT_EQ(Run("trace start\ninclude a.txt\ngoto :inb\ntrace never"),
            "3 start\n2 Including @/a.txt\n3 a1\n2 Including @/b.txt\n3 b1\n"
            "3 a2\n3 jumped\n6 break\n");
  // A missing include is reported once, and the run goes on with the next line.
  EXPECT_EQ(Run("include nothere.txt\ntrace next"),
            "4 Including failed: @/nothere.txt not found\n3 next\n");
}

// self.txt includes itself, while ping.txt and pong.txt include each other. Only ping.txt and
// self.txt hold "trace back". With the 256 levels the failure text names, ping.txt opens the odd
// levels and pong.txt the even ones. Level 256 is therefore pong.txt, its include of ping.txt is
// refused, and ping.txt leaves 128 backs, which is kMaxIncludeDepth / 2.
TEST_F(FlowTest, IncludeLoopsStopAtTheNestingLimitAndTheRunGoesOn) {
  temp_.Write("self.txt", "include self.txt\ntrace back");
  temp_.Write("ping.txt", "include pong.txt\ntrace back");
  temp_.Write("pong.txt", "include ping.txt\n");
  // Every level the loop opened finishes its own lines (one "back" in each level
  // of self.txt, of ping.txt), then the script's last line runs.
  const struct {
    const char* script;
    const char* refused;  // the include that would nest one level too deep
    // How many "3 back" reports the run must hold: one for each level opened by a file that holds
    // that line.
    size_t backs;
  } cases[] = {{"self.txt", "self.txt", kMaxIncludeDepth},
               {"ping.txt", "ping.txt", kMaxIncludeDepth / 2}};
  for (const auto& c : cases) {
    // The script's last line is trace end, so the final check proves the run goes on after the
    // refusal has unwound every level.
    const std::string reports = Run(std::string("include ") + c.script + "\ntrace end");
    const std::string failure = std::string("4 Including failed: @/") + c.refused +
                                ": more than 256 nested includes; check for a script that "
                                "includes itself, directly or through another\n";
    // Counts every occurrence of needle, restarting the search one character past each hit.
    auto count = [&reports](const std::string& needle) {
      size_t n = 0;
      for (size_t at = reports.find(needle); at != std::string::npos;
           at = reports.find(needle, at + 1)) {
        ++n;
      }
      return n;
    };
    // Exactly kMaxIncludeDepth includes succeed before the one that is refused.
    EXPECT_EQ(count("2 Including @/"), kMaxIncludeDepth) << c.script;
    const size_t failure_at = reports.find(failure);
    ASSERT_NE(failure_at, std::string::npos) << c.script << "\n" << reports.substr(0, 400);
    // The search starts at the failure line itself, so that line's own leading newline is not
    // found. Any hit is therefore a second such report, which the unwinding levels must not add.
    EXPECT_EQ(reports.find("\n4 ", failure_at), std::string::npos) << c.script;
    EXPECT_EQ(count("3 back\n"), c.backs) << c.script;
    // The outermost level runs its remaining back last, and only then does the script's trace end
    // run.
    EXPECT_TRUE(reports.ends_with("3 back\n3 end\n")) << c.script;
  }
}

// Two includes of itself per level double the work at every level: the depth
// bound alone would let it run 2^256 includes. The total bounds end it, and the
// run goes on after the failed includes.
TEST_F(FlowTest, IncludesThatDoubleEveryLevelStopAtTheTotalBounds) {
  // Each level of twice.txt includes twice.txt twice, so the count of includes, not the depth, is
  // what stops it. The expected count equals kMaxIncludes.
  temp_.Write("twice.txt", "include twice.txt\ninclude twice.txt\n");
  // Each big.txt holds kMaxIncludedLines / 4 + 1 newlines. Four such loads add up to more than
  // kMaxIncludedLines, while three stay under it. The expected count of 4 includes the one that
  // goes over.
  std::string big(kMaxIncludedLines / 4 + 1, '\n');
  temp_.Write("big.txt", big);
  const struct {
    const char* script;
    std::string failure;
    size_t includes;
  } cases[] = {
      {"include twice.txt", "4 Including failed: @/twice.txt: more than 10000 includes in this run",
       kMaxIncludes},
      {"include big.txt\ninclude big.txt\ninclude big.txt\ninclude big.txt",
       "4 Including failed: @/big.txt: more than 1000000 lines included in this run", 4},
  };
  for (const auto& c : cases) {
    const std::string reports = Run(std::string(c.script) + "\ntrace end");
    size_t includes = 0;
    for (size_t at = reports.find("2 Including @/"); at != std::string::npos;
         at = reports.find("2 Including @/", at + 1)) {
      ++includes;
    }
    EXPECT_EQ(includes, c.includes) << c.script;
    EXPECT_NE(reports.find(c.failure + "; check for a script that includes itself, directly or "
                                       "through another\n"),
              std::string::npos)
        << c.script;
    // Both bounds leave the run going, so the script's own last line still runs.
    EXPECT_TRUE(reports.ends_with("\n3 end\n")) << c.script;
  }
}

// Carriage return plus newline, a lone carriage return and a newline each end a line, so the file
// splits into three lines.
TEST_F(FlowTest, RunFileLoadsReportsAndSaysWhenDone) {
  temp_.Write("s.txt", "trace one\r\ntrace two\rtrace three\n");
  parser_.RunFile(temp_.Dir() + "s.txt");
  EXPECT_EQ(reports_, "0 Loading @/s.txt\n3 one\n3 two\n3 three\n2 Script done: @/s.txt\n");
  EXPECT_EQ(parser_.Lines.size(), 3u);

  reports_.clear();
  parser_.RunFile(temp_.Dir() + "none.txt");
  // A file that is missing gets only the not-found report, with no Loading line before it.
  EXPECT_EQ(reports_, "4 File not found: @/none.txt\n");

  // With a task collected the driver goes on, so no "Script done".
  temp_.Write("t.txt", "mountfs fs\n-del x");
  reports_.clear();
  parser_.RunFile(temp_.Dir() + "t.txt");
  EXPECT_EQ(reports_, "0 Loading @/t.txt\n");
}

// The first set finds no $n$, so its value stays the literal x$n$. Every later pass expands the
// old value inside x$n$ and adds one x. With 50 lines allowed, set runs 25 times. ExpandVariables
// does not expand the stored $n$ again, and the stop adds no report.
TEST_F(FlowTest, LineLimitStopsAnEndlessLoop) {
  parser_.LineLimit = 50;
  EXPECT_EQ(Run(":top\nset $n$, x$n$\ngoto :top"), "");
  EXPECT_EQ(parser_.ExpandVariables("$n$"), std::string(25, 'x') + "$n$");
}

class VariablesInParserTest : public ParserTest {};

// The variables keep the order in which each name was first set: redefining $a$ changes its value
// in place. An empty name field is dropped, so lonely becomes a name with an empty value. Quotes
// stay part of the value.
TEST_F(VariablesInParserTest, SetDefinesAndChangesVariables) {
  // exists{} gives true for this directory and false for a path that does not exist.
  temp_.MakeDir("adir");
  Run("set $a$, p, q\n"
      "set $q$, \"p, q\"\n"
      "set , lonely\n"
      "set $s$, strings\n"
      "set $i$, integer{ 007 }\n"
      "set $d$, exists{adir}\n"
      "set $f$, exists{nofile}\n"
      "set $a$, changed\n"
      "set $e$, $a$-$a$\n"
      "set x, 5\n");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"$a$", "changed"}, {"$q$", "\"p, q\""}, {"lonely", ""},   {"$s$", ""},
      {"$i$", "7"},       {"$d$", "true"},     {"$f$", "false"}, {"$e$", "changed-changed"},
      {"x", "5"}};
  // One entry per distinct name, so the eight different names set above give exactly nine entries
  // only together with x.
  ASSERT_EQ(parser_.Variables.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(parser_.Variables[i].Name, expected[i].first);
    EXPECT_EQ(parser_.Variables[i].Value, expected[i].second) << expected[i].first;
  }
  // Every later argument text sees the letter x replaced.
  EXPECT_EQ(Run("trace xyz"), "3 5yz\n");
}

// The function names match in any case. A bad integer is reported and stores 0, and plain text is
// trimmed.
TEST_F(VariablesInParserTest, EvaluateReportsBadIntegers) {
  EXPECT_EQ(Run("set $v$, integers"), "4  is not a valid integer\n");
  EXPECT_EQ(parser_.ExpandVariables("$v$"), "0");
  EXPECT_EQ(Run("set $v$, INTEGER{12x}"), "4 12x is not a valid integer\n");
  EXPECT_EQ(parser_.Evaluate("Integer{-3}"), ExpressionValue(int32_t{-3}));
  EXPECT_EQ(parser_.Evaluate("  plain text  ").Text(), "plain text");
  EXPECT_EQ(parser_.Evaluate("").Text(), "");
}

// The value doubles from 10 characters: 20, 40, 80, 160, 320, 640, and then 1280 would pass the
// limit of 1000, which the run reports. A direct ExpandVariables call throws Error instead of
// reporting.
TEST_F(VariablesInParserTest, GrowthPastTheLimitIsReportedNotAllocated) {
  parser_.MaxExpansion = 1000;
  std::string script = "set $a$, xxxxxxxxxx\n";
  for (int i = 0; i < 40; ++i) script += "set $a$, $a$$a$\n";
  script += "trace $a$$a$";
  const std::string reports = Run(script);
  EXPECT_NE(reports.find("4 Line too long after expanding variables\n"), std::string::npos);
  EXPECT_LE(parser_.ExpandVariables("$a$").size(), 1000u);
  EXPECT_THROW(parser_.ExpandVariables("$a$$a$$a$$a$"), Error);
}

#ifndef _WIN32
// The predefined variables come from the Wine prefix's registry.
class RegistryTest : public ParserTest {
 protected:
  // Writes both hive files into the workspace with each backslash doubled once more than it is
  // read back. The machine key sits under Wow6432Node, and the lookups that omit that part still
  // find it.
  void WriteHives() {
    temp_.Write("system.reg",
                "WINE REGISTRY Version 2\n"
                ";; All keys relative to \\\\Machine\n\n"
                "[Software\\\\Wow6432Node\\\\EA SPORTS\\\\FIFA 06] 1143212345\n"
                "\"Install Dir\"=\"C:\\\\Program Files\\\\EA SPORTS\\\\FIFA 06\"\n"
                "\"Number\"=dword:00000001\n");
    temp_.Write("user.reg",
                "WINE REGISTRY Version 2\n\n"
                "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders]"
                " 1143212345\n"
                "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n");
  }
};

// Initialize defines exactly six names in a fixed order. A missing key leaves an empty value and
// adds an "is empty" report, while a found one reports its value. All of these reports come
// between the two lines that open and close the output switch.
TEST_F(RegistryTest, InitializeReadsThePredefinedVariablesWithOutputOff) {
  WriteHives();
  parser_.Initialize();
  ASSERT_EQ(parser_.Variables.size(), 6u);
  const char* names[] = {"$dir_fifa2005$",      "$dir_uefa2005$", "$dir_tcm2005$",
                         "$mydocumentsfolder$", "$dir_fifa06$",   "$dir_fm06$"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(parser_.Variables[i].Name, names[i]);
  EXPECT_EQ(parser_.Variables[3].Value, "C:\\users\\me\\Documents");
  EXPECT_EQ(parser_.Variables[4].Value, "C:\\Program Files\\EA SPORTS\\FIFA 06");
  EXPECT_EQ(parser_.Variables[0].Value, "");
  EXPECT_EQ(
      reports_,
      "0 Initalizing parser\n8 \n"
      "4 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 2005\\Install Dir is empty\n"
      "4 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\UEFA Champions League 2004 - 2005\\"
      "Install Dir is empty\n"
      "4 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\TOTAL CLUB MANAGER 2005\\Install Dir is empty\n"
      "2 HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
      "Shell Folders\\Personal: 'C:\\users\\me\\Documents'\n"
      "2 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 06\\Install Dir: "
      "'C:\\Program Files\\EA SPORTS\\FIFA 06'\n"
      "4 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA Manager 06\\Install Dir is empty\n"
      "7 \n");
  // A drive path lands inside the Wine prefix.
  EXPECT_EQ(NormalizePath(parser_.ExpandVariables("$dir_fifa06$\\data"), false),
            temp_.Dir() + "dosdevices/c:/Program Files/EA SPORTS/FIFA 06/data");
}

// A predefined value of the wrong type is the platform's error for the caller,
// but the output must not stay switched off behind it.
TEST_F(RegistryTest, InitializeSwitchesOutputBackOnWhenTheRegistryRaises) {
  // The value stored here is a dword where a string is read, so Initialize throws. The expected
  // reports still end with the same closing line as a successful run.
  temp_.Write("system.reg",
              "WINE REGISTRY Version 2\n\n[Software\\\\EA SPORTS\\\\FIFA 2005] 1\n"
              "\"Install Dir\"=dword:00000001\n");
  EXPECT_THROW(parser_.Initialize(), Error);
  EXPECT_EQ(reports_, "0 Initalizing parser\n8 \n7 \n");
}

// The root name matches in any case and is reported in upper case, while the key path and the
// value name are reported as written.
TEST_F(RegistryTest, RegistryExpressions) {
  WriteHives();
  struct Case {
    const char* expression;
    const char* value;
    std::string reports;
  };
  const Case cases[] = {
      {"Registry{hkey_local_machine:software\\ea sports\\fifa 06:install dir}",
       "C:\\Program Files\\EA SPORTS\\FIFA 06",
       "2 HKEY_LOCAL_MACHINE\\software\\ea sports\\fifa 06\\install dir: "
       "'C:\\Program Files\\EA SPORTS\\FIFA 06'\n"},
      {"registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA 06:Missing}", "",
       "4 HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 06\\Missing is empty\n"},
      // The empty key field is dropped: the value name becomes the key path.
      {"registry{HKEY_CURRENT_USER::Personal}", "", "4 HKEY_CURRENT_USER\\Personal\\ is empty\n"},
      {"registry{HKEY_USERS:x:y}", "", "4 HKEY_USERS\\x\\y is empty\n"},
  };
  // reports_ is cleared before each case, so each expected text comes from that one evaluation
  // alone.
  for (const Case& c : cases) {
    reports_.clear();
    EXPECT_EQ(parser_.Evaluate(c.expression).Text(), c.value) << c.expression;
    EXPECT_EQ(reports_, c.reports) << c.expression;
  }
  // A value of another type is the platform's error and reaches the caller.
  EXPECT_THROW(parser_.Evaluate("registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA 06:Number}"),
               Error);
}
#endif  // _WIN32

}  // namespace
}  // namespace vestrak
