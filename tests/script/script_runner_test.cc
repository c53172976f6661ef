// Loading, control flow, line preparation, variables and expressions.
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "script/text_helpers.h"
#include "script_test_util.h"

namespace vestrak {
namespace {

using testing::ScriptRunnerTest;

// One script run from an empty variable table, and the reports it must make, concatenated in the
// recorder's "<kind> <text>\n" form.
struct ScriptCase {
  // Printed with the script when the expectation fails, to tell the cases apart.
  const char* what;
  std::string script;
  std::string reports;
};

class FlowTest : public ScriptRunnerTest {};

// Several cases show that goto resumes after the line it matches. In "goto above loops", the first
// pass traces 0 and the test is false. The set makes $n$ 1 and the goto returns to :top. The
// second pass traces 1, the test is true, and the break ends the run.
TEST_F(FlowTest, ScriptsReportWhatTheirFlowReaches) {
  const ScriptCase cases[] = {
      {"comments, short and blank lines", "  ; trace no\nif\n\n\t\ntrace yes", "trace yes\n"},
      {"unknown word, tab is no blank, trace alone",
       "frobnicate x\ntrace\thello\ntrace\ntrace  \nmountfs", ""},
      {"break alone", "trace a\nbreak\ntrace b", "trace a\nbreak break\n"},
      {"break with text", "break stop here\ntrace b", "break stop here\n"},
      {"goto forward", "goto :end\ntrace skipped\n:end\ntrace after", "trace after\n"},
      {"goto finds the first trimmed line from the top, even a command",
       "goto trace x\ntrace x\ntrace y", "trace y\n"},
      {"goto to a missing label goes on", "goto nowhere\ntrace next",
       "warning Label missing: nowhere\ntrace next\n"},
      {"goto argument is a variable", "set $l$, :here\ngoto $l$\ntrace skipped\n:here\ntrace after",
       "trace after\n"},
      {"goto above loops until a test leads out",
       "set $n$, 0\n:top\ntrace pass $n$\nif $n$ == 1\nbreak\nendif\nset $n$, 1\ngoto :top",
       "trace pass 0\nnote \"0 == 1\" is false\ntrace pass 1\nnote \"1 == 1\" is true\nbreak "
       "break\n"},
      {"false if skips past a nested if to the outer endif",
       "if a == b\ntrace no1\nif c == c\ntrace no2\nendif\ntrace no3\nendif\ntrace yes",
       "note \"a == b\" is false\ntrace yes\n"},
      {"an if line that contains endif skips nothing", "if a == b endif\ntrace runs",
       "note \"a == b endif\" is false\ntrace runs\n"},
      {"'if ' inside a word or comment counts for nesting",
       "if a != a\n;motif here\nendif\ntrace no\nendif\ntrace yes",
       "note \"a != a\" is false\ntrace yes\n"},
      {"false if without endif ends the run", "if 1 != 1\ntrace no", "note \"1 != 1\" is false\n"},
      {"single equals sign is no operator", "if a = b\ntrace yes", "trace yes\n"},
      {"an empty side is no test", "if == b\ntrace yes", "trace yes\n"},
      {"else has no effect after a true test", "if a == a\ntrace t\nelse\ntrace e\nendif",
       "note \"a == a\" is true\ntrace t\ntrace e\n"},
      {"else is skipped with the rest after a false test",
       "if a == b\ntrace t\nelse\ntrace e\nendif\ntrace end",
       "note \"a == b\" is false\ntrace end\n"},
      {"sides are evaluated", "if integer{ 007 } == string{7}\ntrace yes",
       "note \"7 == 7\" is true\ntrace yes\n"},
      {"comparison is case-sensitive", "if A == a\ntrace no\nendif", "note \"A == a\" is false\n"},
      {"bad BIG number is reported for any command word", "trace|x hello\ntrace|5 world",
       "warning Invalid big number: zdata_x.big\ntrace hello\ntrace world\n"},
      {"the command word is never expanded", "set tr, XX\ntrace tr", "trace XX\n"},
  };
  // Variables persist in parser_ between runs, so each case starts from a cleared table. Without
  // this, "set tr, XX" and the $l$ and $n$ cases would change the argument text of the cases after
  // them. Run clears the reports itself.
  for (const ScriptCase& c : cases) {
    parser_.variables.clear();
    EXPECT_EQ(Run(c.script), c.reports) << c.what << "\n" << c.script;
  }
}

// ExecuteLine runs one line and hands the caller a marker only for the flow words. An if carries
// its outcome as the text "true" or "false". An include carries the full path it resolved against
// the working directory. An ordinary command, and an include whose file is not there, give no
// marker.
TEST_F(FlowTest, ExecuteLineHandsBackTheMarkers) {
  // The include case only yields a marker because this file exists; missing.txt is left absent on
  // purpose.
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
  for (const auto& [line, marker] : cases) {
    EXPECT_EQ(parser_.ExecuteLine(line), marker) << line;
  }
}

TEST_F(FlowTest, IncludedLinesRunInPlaceAndTheirLabelsAreFound) {
  temp_.Write("a.txt", "trace a1\ninclude b.txt\ntrace a2\n");
  temp_.Write("b.txt", "trace b1\ngoto :out\n:inb\ntrace jumped\nbreak\n:out\n");
  // a.txt runs in place and nests b.txt. The goto :out in b.txt jumps to b.txt's last line, so the
  // run returns into a.txt and traces a2. The script's later goto :inb still finds a label that
  // came from b.txt. That shows included lines stay in the running list after their include
  // finishes.
  EXPECT_EQ(Run("trace start\ninclude a.txt\ngoto :inb\ntrace never"),
            "trace start\nnote Including @/a.txt\ntrace a1\nnote Including @/b.txt\ntrace b1\n"
            "trace a2\ntrace jumped\nbreak break\n");
  // A failed include is only a warning, and the next line of the script still runs.
  EXPECT_EQ(Run("include nothere.txt\ntrace next"),
            "warning Including failed: @/nothere.txt not found\ntrace next\n");
}

// self.txt includes itself directly. ping.txt reaches itself through pong.txt, so the levels
// alternate between the two files.
TEST_F(FlowTest, IncludeLoopsStopAtTheNestingLimitAndTheRunGoesOn) {
  temp_.Write("self.txt", "include self.txt\ntrace back");
  temp_.Write("ping.txt", "include pong.txt\ntrace back");
  temp_.Write("pong.txt", "include ping.txt\n");
  // Every level the loop opened finishes its own lines (one "back" in each level
  // of self.txt, of ping.txt), then the script's last line runs.
  const struct {
    const char* script;
    const char* refused;  // the include that would nest one level too deep
    // Expected count of "trace back" reports. Only ping.txt has that line, so the alternating loop
    // gives half as many as self.txt.
    size_t backs;
  } cases[] = {{"self.txt", "self.txt", kMaxIncludeDepth},
               {"ping.txt", "ping.txt", kMaxIncludeDepth / 2}};
  for (const auto& c : cases) {
    const std::string reports = Run(std::string("include ") + c.script + "\ntrace end");
    // The refusal names the file of the level that would nest one too deep.
    const std::string failure = std::string("warning Including failed: @/") + c.refused +
                                ": more than 256 nested includes; check for a script that "
                                "includes itself, directly or through another\n";
    // Counts every occurrence by searching again from one past each hit. Zero hits gives 0.
    auto count = [&reports](const std::string& needle) {
      size_t n = 0;
      for (size_t at = reports.find(needle); at != std::string::npos;
           at = reports.find(needle, at + 1)) {
        ++n;
      }
      return n;
    };
    // The number of "Including" notes must equal kMaxIncludeDepth for both loops.
    EXPECT_EQ(count("note Including @/"), kMaxIncludeDepth) << c.script;
    const size_t failure_at = reports.find(failure);
    // ASSERT, not EXPECT, because failure_at is used below. Only the first 400 characters are
    // printed, since the reports run to hundreds of lines.
    ASSERT_NE(failure_at, std::string::npos) << c.script << "\n" << reports.substr(0, 400);
    // After the refusal no further warning appears, so the outer levels unwind without reporting
    // the failure again.
    EXPECT_EQ(reports.find("\nwarning ", failure_at), std::string::npos) << c.script;
    EXPECT_EQ(count("trace back\n"), c.backs) << c.script;
    // The deepest remaining level finishes last with its own "trace back", then control returns to
    // the script's last line.
    EXPECT_TRUE(reports.ends_with("trace back\ntrace end\n")) << c.script;
  }
}

// Two includes of itself per level double the work at every level: the depth
// bound alone would let it run 2^256 includes. The total bounds end it, and the
// run goes on after the failed includes.
TEST_F(FlowTest, IncludesThatDoubleEveryLevelStopAtTheTotalBounds) {
  // Each level includes itself twice, so only the bound on the total number of includes stops it.
  temp_.Write("twice.txt", "include twice.txt\ninclude twice.txt\n");
  // Four copies hold more than kMaxIncludedLines line breaks in all. The four includes together
  // cannot fit under the bound on lines included in one run.
  std::string big(kMaxIncludedLines / 4 + 1, '\n');
  temp_.Write("big.txt", big);
  const struct {
    const char* script;
    std::string failure;
    size_t includes;
  } cases[] = {
      {"include twice.txt",
       "warning Including failed: @/twice.txt: more than 10000 includes in this run", kMaxIncludes},
      {"include big.txt\ninclude big.txt\ninclude big.txt\ninclude big.txt",
       "warning Including failed: @/big.txt: more than 1000000 lines included in this run", 4},
  };
  for (const auto& c : cases) {
    // The trailing "trace end" proves the run goes on after the refusals.
    const std::string reports = Run(std::string(c.script) + "\ntrace end");
    size_t includes = 0;
    for (size_t at = reports.find("note Including @/"); at != std::string::npos;
         at = reports.find("note Including @/", at + 1)) {
      ++includes;
    }
    // The twice.txt case expects exactly kMaxIncludes notes. The big.txt case expects one note per
    // include line, the refused one included.
    EXPECT_EQ(includes, c.includes) << c.script;
    EXPECT_NE(reports.find(c.failure + "; check for a script that includes itself, directly or "
                                       "through another\n"),
              std::string::npos)
        << c.script;
    EXPECT_TRUE(reports.ends_with("\ntrace end\n")) << c.script;
  }
}

TEST_F(FlowTest, RunFileLoadsReportsAndSaysWhenDone) {
  // CRLF, a lone CR and LF each end a line, which gives the three loaded lines checked below.
  temp_.Write("s.txt", "trace one\r\ntrace two\rtrace three\n");
  parser_.RunFile(temp_.Dir() + "s.txt");
  EXPECT_EQ(
      reports_,
      "heading Loading @/s.txt\ntrace one\ntrace two\ntrace three\nnote Script done: @/s.txt\n");
  EXPECT_EQ(parser_.loaded_lines.size(), 3u);

  reports_.clear();
  parser_.RunFile(temp_.Dir() + "none.txt");
  // A missing file gives only a warning, with no "Loading" heading before it.
  EXPECT_EQ(reports_, "warning File not found: @/none.txt\n");

  // With a task collected the driver goes on, so no "Script done".
  temp_.Write("t.txt", "mountfs fs\n-del x");
  reports_.clear();
  parser_.RunFile(temp_.Dir() + "t.txt");
  // A task is collected from the mountfs and -del lines, so the report stops after the heading.
  EXPECT_EQ(reports_, "heading Loading @/t.txt\n");
}

TEST_F(FlowTest, LineLimitStopsAnEndlessLoop) {
  // This is a limit on lines run, separate from max_lines_run used further down.
  parser_.line_limit = 50;
  // The endless loop ends silently at the limit and makes no report.
  EXPECT_EQ(Run(":top\nset $n$, x$n$\ngoto :top"), "");
  // The 25 x's show that the 50 lines allowed 25 passes through the set line, each one prepending
  // an x.
  EXPECT_EQ(parser_.ExpandVariables("$n$"), std::string(25, 'x') + "$n$");
}

// A goto loop that nothing leads out of stops at the bound of lines a run may
// run, with a fatal error that names its label, and drops every task it collected
// so that the driver applies nothing; a loop that ends below the bound runs on.
TEST_F(FlowTest, EndlessGotoLoopStopsWithAFatalErrorAndLeavesNoTask) {
  // Set low so the loop below hits the bound quickly. The value stays in parser_ for the second
  // run of this test.
  parser_.max_lines_run = 100;
  temp_.Write("loop.txt", "mountfs fs\n-del x.dat\n:a\ntrace x\ngoto :a\n");
  parser_.RunFile(temp_.Dir() + "loop.txt");
  // The fatal text names the label of the goto that closes the loop.
  EXPECT_TRUE(reports_.ends_with(
      "trace x\nfatal Script stopped after 100 lines: the loop through the label :a does not "
      "end; lead out of it with an if or a break. No task of this run is applied\n"))
      << reports_;
  EXPECT_TRUE(parser_.stopped());
  // The task collected before the loop is dropped along with the rest.
  EXPECT_TRUE(parser_.plan.tasks.empty());

  // $n$ starts empty and gains one x per pass. After ten passes the break leads out, well under
  // the bound of 100 still in force.
  const std::string counting =
      "-del y.dat\nset $n$, \n:top\nset $n$, x$n$\nif $n$ == xxxxxxxxxx\nbreak\nendif\ngoto :top";
  EXPECT_TRUE(Run(counting).ends_with("note \"xxxxxxxxxx == xxxxxxxxxx\" is true\nbreak break\n"));
  // stopped() is false again, so a new run does not inherit the stop of the previous one. The
  // stopped run's tasks are gone too, leaving only y.dat.
  EXPECT_FALSE(parser_.stopped());
  ASSERT_EQ(parser_.plan.tasks.size(), 1u);
  EXPECT_EQ(parser_.plan.tasks[0].name, "y.dat");
}

class VariablesInScriptTest : public ScriptRunnerTest {};

TEST_F(VariablesInScriptTest, SetDefinesAndChangesVariables) {
  temp_.MakeDir("adir");
  // "set , lonely" has an empty first field. As the expected table shows, the name becomes
  // "lonely" and its value is empty. A second set of $a$ changes its value but keeps its first
  // slot.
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
  // Variables stay in the order they were first set, which is the order expansion applies them in.
  ASSERT_EQ(parser_.variables.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(parser_.variables[i].name, expected[i].first);
    EXPECT_EQ(parser_.variables[i].value, expected[i].second) << expected[i].first;
  }
  // Every later argument text sees the letter x replaced.
  EXPECT_EQ(Run("trace xyz"), "trace 5yz\n");
}

TEST_F(VariablesInScriptTest, EvaluateReportsBadIntegers) {
  // A word with no braces gives an empty argument. The warning shows that empty text, and the
  // variable gets 0.
  EXPECT_EQ(Run("set $v$, integers"), "warning  is not a valid integer\n");
  EXPECT_EQ(parser_.ExpandVariables("$v$"), "0");
  // The expression word matches regardless of case, as "INTEGER" here and "Integer" below show.
  EXPECT_EQ(Run("set $v$, INTEGER{12x}"), "warning 12x is not a valid integer\n");
  EXPECT_EQ(parser_.Evaluate("Integer{-3}"), ExpressionValue(int32_t{-3}));
  // Text that is no expression comes back trimmed.
  EXPECT_EQ(parser_.Evaluate("  plain text  ").Text(), "plain text");
  EXPECT_EQ(parser_.Evaluate("").Text(), "");
}

TEST_F(VariablesInScriptTest, GrowthPastTheLimitIsReportedNotAllocated) {
  parser_.max_expansion = 1000;
  std::string script = "set $a$, xxxxxxxxxx\n";
  // The value starts at 10 x's and doubles each line. The first doubling to pass 1000 is the
  // seventh, from 640 to 1280. Every doubling from then on passes the limit as well.
  for (int i = 0; i < 40; ++i) script += "set $a$, $a$$a$\n";
  script += "trace $a$$a$";
  const std::string reports = Run(script);
  EXPECT_NE(reports.find("warning Line too long after expanding variables\n"), std::string::npos);
  // The stored value never grows past max_expansion.
  EXPECT_LE(parser_.ExpandVariables("$a$").size(), 1000u);
  // Called directly rather than from a script line, an expansion past the limit raises Error
  // instead of a warning.
  EXPECT_THROW(parser_.ExpandVariables("$a$$a$$a$$a$"), Error);
}

#ifndef _WIN32
// The predefined variables come from the Wine prefix's registry.
class RegistryTest : public ScriptRunnerTest {
 protected:
  // Writes FIFA 06 under the Wow6432Node key, with a dword value beside it, plus the user's
  // Personal shell folder.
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

TEST_F(RegistryTest, InitializeReadsThePredefinedVariablesWithOutputOff) {
  WriteHives();
  parser_.Initialize();
  // Initialize always defines the six names in a fixed order. Those not found in the hives are set
  // to empty.
  ASSERT_EQ(parser_.variables.size(), 6u);
  const char* names[] = {"$dir_fifa2005$",      "$dir_uefa2005$", "$dir_tcm2005$",
                         "$mydocumentsfolder$", "$dir_fifa06$",   "$dir_fm06$"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(parser_.variables[i].name, names[i]);
  EXPECT_EQ(parser_.variables[3].value, "C:\\users\\me\\Documents");
  // The reports show this value being read through HKEY_LOCAL_MACHINE\SOFTWARE\EA SPORTS\FIFA 06,
  // although the hive holds it under Wow6432Node.
  EXPECT_EQ(parser_.variables[4].value, "C:\\Program Files\\EA SPORTS\\FIFA 06");
  EXPECT_EQ(parser_.variables[0].value, "");
  // Output is suspended while the variables are read. Each registry lookup still reports a note or
  // a warning, bracketed by the suspend and resume reports.
  EXPECT_EQ(
      reports_,
      "heading Initalizing parser\nsuspend \n"
      "warning HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 2005\\Install Dir is empty\n"
      "warning HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\UEFA Champions League 2004 - 2005\\"
      "Install Dir is empty\n"
      "warning HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\TOTAL CLUB MANAGER 2005\\Install Dir is "
      "empty\n"
      "note HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
      "Shell Folders\\Personal: 'C:\\users\\me\\Documents'\n"
      "note HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 06\\Install Dir: "
      "'C:\\Program Files\\EA SPORTS\\FIFA 06'\n"
      "warning HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA Manager 06\\Install Dir is empty\n"
      "resume \n");
  // A drive path lands inside the Wine prefix.
  EXPECT_EQ(platform::NormalizePath(parser_.ExpandVariables("$dir_fifa06$\\data"), false),
            temp_.Dir() + "dosdevices/c:/Program Files/EA SPORTS/FIFA 06/data");
}

// A predefined value of the wrong type is the platform's error for the caller,
// but the output must not stay switched off behind it.
TEST_F(RegistryTest, InitializeSwitchesOutputBackOnWhenTheRegistryRaises) {
  // A dword stored where a string is expected.
  temp_.Write("system.reg",
              "WINE REGISTRY Version 2\n\n[Software\\\\EA SPORTS\\\\FIFA 2005] 1\n"
              "\"Install Dir\"=dword:00000001\n");
  EXPECT_THROW(parser_.Initialize(), Error);
  // The resume report still comes after the error, so output is switched back on.
  EXPECT_EQ(reports_, "heading Initalizing parser\nsuspend \nresume \n");
}

TEST_F(RegistryTest, RegistryExpressions) {
  WriteHives();
  struct Case {
    const char* expression;
    const char* value;
    std::string reports;
  };
  // The fields are root, key path and value name, split at colons. Lower-case roots and paths are
  // accepted, and the report repeats the key and value text as it was written.
  const Case cases[] = {
      {"Registry{hkey_local_machine:software\\ea sports\\fifa 06:install dir}",
       "C:\\Program Files\\EA SPORTS\\FIFA 06",
       "note HKEY_LOCAL_MACHINE\\software\\ea sports\\fifa 06\\install dir: "
       "'C:\\Program Files\\EA SPORTS\\FIFA 06'\n"},
      {"registry{HKEY_LOCAL_MACHINE:SOFTWARE\\EA SPORTS\\FIFA 06:Missing}", "",
       "warning HKEY_LOCAL_MACHINE\\SOFTWARE\\EA SPORTS\\FIFA 06\\Missing is empty\n"},
      // The empty key field is dropped: the value name becomes the key path.
      {"registry{HKEY_CURRENT_USER::Personal}", "",
       "warning HKEY_CURRENT_USER\\Personal\\ is empty\n"},
      {"registry{HKEY_USERS:x:y}", "", "warning HKEY_USERS\\x\\y is empty\n"},
  };
  // Reports are cleared per case because Evaluate, unlike Run, does not clear them.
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
