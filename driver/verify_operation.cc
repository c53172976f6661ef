// --verify <FS dir | bigfile>: one line per problem found, then a summary; the
// run completes either way, with exit code 2 when a problem was found.
#include <string>

#include "base/thread_pool.h"
#include "driver/operations.h"
#include "driver/run_target.h"
#include "engine/verify/file_system_verifier.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// Entry bytes held for decoding, per thread: several chunks of the reader's, so
// the threads have work while it waits for the disk, and a bound on memory
// that does not grow with the archives.
constexpr size_t kBytesInFlightPerThread = 16 << 20;

// 12345 as "12,345".
std::string Grouped(uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string Counted(uint64_t number, const std::string& one, const std::string& many) {
  return Grouped(number) + " " + (number == 1 ? one : many);
}

std::string ProblemLine(const VerifyProblem& problem) {
  return std::string(IsNote(problem.kind) ? "  NOTE " : "  PROBLEM ") + ProblemName(problem.kind) +
         ": " + problem.file + ": " + problem.what + "; " + problem.action;
}

}  // namespace

Outcome RunVerify(RunContext& context) {
  std::string target = context.Normalized(2, false);
  const TargetKind kind = ResolveTarget(target);
  const bool fs_form = kind == TargetKind::kFileSystem;
  if (kind == TargetKind::kNothing) {
    context.Report(MessageKind::kFatal, "Nothing found at " + target);
    return Outcome::kStopped;
  }
  context.Report(MessageKind::kHeading, "Verifying " + target);
  const unsigned threads = WorkerThreadCount();
  ThreadPool pool(threads, kBytesInFlightPerThread * threads);
  const VerifyReport report =
      fs_form ? VerifyFileSystem(target, pool) : VerifyBigFile(target, pool);
  for (const VerifyProblem& problem : report.problems) context.log.LogLine(ProblemLine(problem));

  std::string summary = Counted(report.entries, "entry", "entries") + " in " +
                        Counted(report.archives, "archive", "archives") + " checked, " +
                        Counted(report.ProblemCount(), "problem", "problems");
  if (report.NoteCount() > 0) summary += ", " + Counted(report.NoteCount(), "note", "notes");
  context.log.LogLine(summary);
  return report.ProblemCount() > 0 ? Outcome::kFailed : Outcome::kCompleted;
}

}  // namespace vestrak
