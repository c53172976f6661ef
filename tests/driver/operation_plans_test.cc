/*
 * Checks that AddReplacePlan, ExtractPlan and DeletePlan, fed command-line arguments, build the
 * same RunPlan and send the same reports as a ScriptRunner given the matching script lines. Each
 * case runs the lines first and keeps what the sink collected. It then builds the plan from the
 * arguments through a RunContext and compares both plans as text via Describe.
 */
#include "driver/operation_plans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/events.h"
#include "driver/run_log.h"
#include "platform/file_system.h"
#include "script/script_runner.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak {
namespace {

// What the engine is given: the mounts, the hashing mode and every task.
std::string Describe(const RunPlan& plan) {
  // The hashing mode is printed as its integer value, so any difference in the enum shows up in
  // the compared text.
  std::string out = "fs=" + plan.fs_dir + " fsh=" + std::to_string(static_cast<int>(plan.fsh_mode));
  for (const BigMount& mount : plan.big_mounts)
    out += "\nmount " + mount.file_name + " " + mount.big_id + " " + std::to_string(mount.is_new);
  for (const Task& task : plan.tasks) out += "\n" + DescribeTask(task);
  return out;
}

// An operation's plan and the plan of the script lines that say the same, which
// every operation once had the parser run, hold the same mounts and tasks.
TEST(OperationPlansTest, AnOperationPlansWhatItsScriptLinesWould) {
  testing::TempWorkingDirectory dir;
  // The folder, archive and source files that the targets and patterns name must exist on disk
  // before any plan is built or any script line runs.
  testing::WriteBytes("fs/fifa.fat", "");
  testing::WriteBytes("one.big", "");
  testing::WriteBytes("src/a.dat", "a");
  testing::WriteBytes("src/b.dat", "b");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"-ar:5", "fs", "src/*.dat", "x", "-c"},
       {"mountfs fs", "fshhashing random_only", "-ar|5 *|c, src/*.dat"}},
      {{"-a:200", "fs", "src/a.dat"},
       {"mountfs fs", "fshhashing random_only", "-a|200 *, src/a.dat"}},
      {{"-r", "one.big", "src/b.dat"}, {"mountbig one.big, big01", "-r *, src/b.dat, big01"}},
      {{"-e", "fs", "data/*.dat", "out/x.dat"}, {"mountfs fs", "-e data/*.dat, out/x.dat"}},
      {{"-e", "one.big", "a.dat", "x.dat"}, {"mountbig one.big, big01", "-e a.dat, x.dat, big01"}},
      {{"-del", "one.big", "a.dat"}, {"mountbig one.big, big01", "-del a.dat, big01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> reports;
    MessageSink sink([&reports](MessageKind, const std::string& text) { reports.push_back(text); });
    ScriptRunner script(&sink);
    std::vector<std::string> lines = c.lines;
    script.RunLines(lines);
    const std::vector<std::string> script_reports = reports;
    // Cleared so that the reports sent while building the plan are compared with the script's
    // reports alone.
    reports.clear();

    RunLog log;
    ScriptRunner parser(&sink);
    const RunOptions options;
    std::vector<std::string> args = {"vestrak"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // args mirrors argv with the program name first, so index 2, passed to Normalized, is the
    // target that follows the operation flag.
    const RunContext context{log, sink, parser, options, args};
    const std::string target = context.Normalized(2, false);
    const TargetKind kind = ResolveTarget(target);
    // The flag picks the planner; -a, -ar and -r all go to AddReplacePlan.
    const RunPlan plan = c.args[0] == "-e"     ? ExtractPlan(context, target, kind)
                         : c.args[0] == "-del" ? DeletePlan(context, target, kind)
                                               : AddReplacePlan(context, target, kind);
    EXPECT_EQ(Describe(plan), Describe(script.plan));
    EXPECT_EQ(reports, script_reports);
  }
}

}  // namespace
}  // namespace vestrak
