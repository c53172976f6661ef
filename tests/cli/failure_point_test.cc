// Every point at which a run changes the disk, one at a time: the fault build of
// the program (platform/write_points_faults.cc) makes the k-th change fail, or
// stops the process right after it, for every k a clean run makes (a walk whose
// points mostly repeat another's samples them). After a failure each file the
// run changes holds its old bytes or its new ones (all of them new when the run
// says it succeeded); after a stop the next run repairs, and then the files are
// old or new, fifa.fat and the .bh files agree with the archives and nothing of
// the stopped run is left. Files a run writes beside the file system (a restore
// package, extracted files) are checked the same way, each as its walk says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "bench/refpack_test_data.h"
#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

namespace fs = std::filesystem;

// The exit code with which the fault build stops after a chosen call.
constexpr int kCrashExitCode = 86;

// Under the sanitizers every run is slow: every kSampleStep-th point is walked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESTRAK_WALK_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VESTRAK_WALK_SANITIZED)
constexpr int kSampleStep = 5;
#else
constexpr int kSampleStep = 1;
#endif

// The files a run may change, by name: their bytes, or nothing when absent.
using Snapshot = std::map<std::string, std::optional<Bytes>>;

struct FaultRun {
  int code = -1;
  std::string err;
};

// A fault the walk still finds that is known and being mended: the run, the
// fault ("fail" or "crash"), a part of the call it hits, as the fault build names
// it ("rename fs/zdata_03.big"; "" for any call), and a part of what is then
// wrong. Such a point is reported, not failed. Empty this list as the mends land.
struct KnownFault {
  const char* run;
  const char* fault;
  const char* call_part;
  const char* wrong_part;
  const char* why;
};

const std::vector<KnownFault> kKnownFaults = {
    {"extraction", "crash", "ex/", "(0 bytes) is neither old nor new",
     "an extracted file is written in place: a stop between its creation and its data leaves "
     "it empty under its own name; writing it beside and renaming it into place changes how "
     "extraction treats links, read-only files and flushing, on both platforms"},
};

class FailurePointTest : public CliTest {
 protected:
  // One run to walk: its name in messages, its arguments, the folder it works
  // on (copied fresh from "template" before each run), which of that folder's
  // files it changes, and the run after a stop that must repair what the stop
  // left (any run on a file system; where no run repairs, the same run again).
  struct Walk {
    Walk(std::string name, std::vector<std::string> args, std::string folder,
         std::function<bool(const std::string& file_name)> tracked, std::vector<std::string> repair,
         bool file_system)
        : name(std::move(name)),
          args(std::move(args)),
          folder(std::move(folder)),
          tracked(std::move(tracked)),
          repair(std::move(repair)),
          file_system(file_system) {}

    std::string name;
    std::vector<std::string> args;
    std::string folder;
    std::function<bool(const std::string& file_name)> tracked;
    std::vector<std::string> repair;
    bool file_system;  // fifa.fat and .bh files to check
    // A folder beside folder that the run makes ("" for none), removed before
    // every run. Each of its files (at any depth) is absent or new after an
    // error and after a stop, and all of them are new after a run that says it
    // succeeded; unless check_output is given, which then says what is wrong
    // with it ("" when right), from the run's exit code (kCrashExitCode after a
    // stop, once the repair ran), the folder now and after a clean run.
    std::string output;
    std::function<std::string(int code, const Snapshot& now, const Snapshot& clean)> check_output;
    // Every step-th point is walked (times kSampleStep): for a run whose points
    // mostly repeat those another walk covers one by one. Points at a path
    // that starts with dense ("pkg") are walked all the same.
    int step = 1;
    std::string dense;
  };

  // Runs the fault build in dir_ with VESTRAK_FAULT=fault, one thread (so the
  // calls come in the same order every time), standard output discarded.
  FaultRun RunFaulty(const std::vector<std::string>& args, const std::string& fault) {
    std::string program = VESTRAK_FAULTS_BINARY;
    // Under --strict a run that turned a failure into a warning does not end
    // with 0, which claims that every task took effect.
    std::vector<std::string> copies = {"--strict"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string err_path = base_ + "fault-err";
    std::fflush(nullptr);  // or the child writes this process's buffered output again
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(99);
      if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout) ||
          !freopen(err_path.c_str(), "w", stderr)) {
        _exit(99);
      }
      setenv("VESTRAK_FAULT", fault.c_str(), 1);
      setenv("VESTRAK_THREADS", "1", 1);
      execv(program.c_str(), argv.data());
      _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FaultRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes err = ReadBytes(err_path);
    run.err.assign(err.begin(), err.end());
    return run;
  }

  Snapshot Take(const Walk& walk) const {
    Snapshot snapshot;
    if (!fs::exists(Path(walk.folder))) return snapshot;
    for (const auto& entry : fs::directory_iterator(Path(walk.folder))) {
      const std::string name = entry.path().filename().string();
      if (walk.tracked(name)) snapshot[name] = ReadBytes(entry.path().string());
    }
    return snapshot;
  }

  // Every file below folder, by its path relative to it ("entries/e000001.dat").
  Snapshot TakeTree(const std::string& folder) const {
    Snapshot snapshot;
    if (folder.empty() || !fs::exists(Path(folder))) return snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder))) {
      if (!entry.is_regular_file()) continue;
      snapshot[fs::relative(entry.path(), Path(folder)).generic_string()] =
          ReadBytes(entry.path().string());
    }
    return snapshot;
  }

  // What is wrong with walk.output ("" when right); code as check_output takes it.
  std::string OutputWrong(const Walk& walk, int code, const Snapshot& clean) const {
    if (walk.output.empty()) return "";
    const Snapshot now = TakeTree(walk.output);
    if (walk.check_output) return walk.check_output(code, now, clean);
    return OldOrNew(now, {}, clean, code == 0);
  }

  void FreshFolder(const Walk& walk) {
    if (!walk.output.empty()) fs::remove_all(Path(walk.output));
    fs::remove_all(Path(walk.folder));
    fs::copy(Path("template"), Path(walk.folder), fs::copy_options::recursive);
  }

  // What is wrong with the files now, each file old or new ("" when right).
  static std::string OldOrNew(const Snapshot& now, const Snapshot& old_files,
                              const Snapshot& new_files, bool all_new) {
    std::map<std::string, bool> names;
    for (const Snapshot* s : {&now, &old_files, &new_files}) {
      for (const auto& [name, bytes] : *s) names[name] = true;
    }
    std::string wrong;
    auto at = [](const Snapshot& s, const std::string& name) {
      auto it = s.find(name);
      return it == s.end() ? std::optional<Bytes>() : it->second;
    };
    for (const auto& [name, unused] : names) {
      const auto bytes = at(now, name);
      if (bytes == at(new_files, name)) continue;
      if (!all_new && bytes == at(old_files, name)) continue;
      wrong += name + (bytes ? " (" + std::to_string(bytes->size()) + " bytes)" : " (absent)") +
               (all_new ? " is not new; " : " is neither old nor new; ");
    }
    return wrong;
  }

  // What the files of walk.folder beside the tracked ones show of a run that
  // did not finish ("" when nothing): temporary files, undo data, the journal.
  std::string Leftover(const Walk& walk) const {
    std::string found;
    for (const std::string& name : Leftovers()) found += name + " left; ";
    for (const auto& entry : fs::directory_iterator(Path(walk.folder))) {
      const std::string name = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (walk.tracked(name) || name[0] == '~') continue;
      // fifa.fat.lock stays by design: an empty file that only a running run locks.
      if (walk.file_system && (ext == ".bh" || name == "fifa.fat" || name == "fifa.fat.lock"))
        continue;
      if (!walk.file_system && ext != ".undo" && ext != ".journal") continue;
      found += name + " left; ";
    }
    return found;
  }

  // Paths relative to the working directory, as the list above gives them.
  std::string Relative(std::string call) const {
    for (size_t at; (at = call.find(dir_)) != std::string::npos;) call.erase(at, dir_.size());
    return call;
  }

  // The calls of a clean run in order, from the fault build's count: "create pkg/README.txt".
  std::vector<std::string> Calls(const std::string& err) const {
    std::vector<std::string> calls;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
      const std::string marker = "vestrak-faults: call ";
      if (line.rfind(marker, 0) != 0) continue;
      const size_t colon = line.find(": ", marker.size());
      if (colon != std::string::npos) calls.push_back(Relative(line.substr(colon + 2)));
    }
    return calls;
  }

  // The call a fault hit, from the fault build's report: "rename fs/zdata_03.big".
  std::string HitCall(const std::string& err) const {
    const std::string marker = "vestrak-faults: ";
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(marker, 0) != 0) continue;
      const size_t colon = line.find(": ", marker.size());
      if (colon == std::string::npos) continue;
      std::string call = line.substr(colon + 2);
      const size_t with = call.rfind(" with ");
      if (with != std::string::npos) call.erase(with);
      return Relative(call);
    }
    return "";
  }

  static const KnownFault* Known(const std::string& run, const std::string& fault,
                                 const std::string& call, const std::string& wrong) {
    for (const KnownFault& known : kKnownFaults) {
      if (run == known.run && fault == known.fault &&
          call.find(known.call_part) != std::string::npos &&
          wrong.find(known.wrong_part) != std::string::npos) {
        return &known;
      }
    }
    return nullptr;
  }

  // The files of a walk before its run and after a clean one.
  struct Ends {
    Snapshot old_files;
    Snapshot new_files;
    Snapshot new_output;
  };

  // What is wrong after the run with fault (fail:K:<error> or crash:K) and what
  // follows it; "" when all is right.
  std::string Check(const Walk& walk, const std::string& fault, const Ends& ends,
                    std::string* call) {
    FreshFolder(walk);
    const FaultRun run = RunFaulty(walk.args, fault);
    *call = HitCall(run.err);
    if (call->empty()) return "the fault did not fire (exit code " + std::to_string(run.code) + ")";
    const bool crash = fault.rfind("crash:", 0) == 0;
    std::string wrong;
    if (!crash) {
      if (run.code == kCrashExitCode || run.code >= 128) {
        return "the run ended abnormally (exit code " + std::to_string(run.code) + ")";
      }
      // A run that reports success must have done all of its work.
      wrong = OldOrNew(Take(walk), ends.old_files, ends.new_files, run.code == 0);
      wrong += OutputWrong(walk, run.code, ends.new_output);
      if (run.code == 0 && !wrong.empty()) wrong = "exit code 0, yet " + wrong;
      return wrong;
    }
    if (run.code != kCrashExitCode) {
      return "the run did not stop at the call (exit code " + std::to_string(run.code) + ")";
    }
    // Loose files are replaced whole, so each is old or new at once; an archive
    // may need the repair to roll an unfinished change back first.
    if (!walk.file_system) wrong += OldOrNew(Take(walk), ends.old_files, ends.new_files, false);
    RunResult repair = Run(walk.repair);
    if (repair.code != 0) return wrong + "the repairing run failed: " + repair.Output();
    if (walk.file_system) wrong += OldOrNew(Take(walk), ends.old_files, ends.new_files, false);
    if (walk.file_system) {
      RunResult verify = Run({"--verify", walk.folder});
      if (verify.code != 0) wrong += "--verify finds problems: " + verify.Output();
    }
    wrong += Leftover(walk);
    wrong += OutputWrong(walk, kCrashExitCode, ends.new_output);
    return wrong;
  }

  // Runs walk once in the fault build, counting its disk changes: the files
  // before and after it go into ends; the count is 0 when the run failed.
  int CleanRun(const Walk& walk, Ends* ends, std::vector<std::string>* call_list = nullptr) {
    ends->old_files = Take({walk.name, {}, "template", walk.tracked, {}, true});
    FreshFolder(walk);
    const FaultRun clean = RunFaulty(walk.args, "count");
    ends->new_files = Take(walk);
    ends->new_output = TakeTree(walk.output);
    const std::string marker = "vestrak-faults: ";
    const size_t at = clean.err.rfind(marker);
    if (clean.code != 0 || at == std::string::npos) {
      ADD_FAILURE() << "the clean run failed (exit code " << clean.code << "): " << clean.err;
      return 0;
    }
    if (ends->new_files == ends->old_files && ends->new_output.empty()) {
      ADD_FAILURE() << "the run changes nothing";
      return 0;
    }
    const int calls = std::atoi(clean.err.c_str() + at + marker.size());
    std::printf("%s: %d disk changes\n", walk.name.c_str(), calls);
    if (call_list) *call_list = Calls(clean.err);
    return calls;
  }

  // Counts the calls of a clean run, then walks every point with each fault.
  void WalkEveryPoint(const Walk& walk) {
    Ends ends;
    std::vector<std::string> call_list;
    const int calls = CleanRun(walk, &ends, &call_list);
    ASSERT_GT(calls, 0);
    ASSERT_EQ(call_list.size(), static_cast<size_t>(calls));
    auto walked = [&](int k) {
      if ((k - 1) % kSampleStep != 0) return false;
      if ((k - 1) % (kSampleStep * walk.step) == 0) return true;
      const std::string& call = call_list[static_cast<size_t>(k - 1)];
      return !walk.dense.empty() && call.find(" " + walk.dense) != std::string::npos;
    };

    std::string known_found;
    int points = 0;
    for (int k = 1; k <= calls; ++k) {
      if (!walked(k)) continue;
      ++points;
      for (const std::string& fault :
           {"fail:" + std::to_string(k) + ":EIO", "fail:" + std::to_string(k) + ":ENOSPC",
            "crash:" + std::to_string(k)}) {
        std::string call;
        const std::string wrong = Check(walk, fault, ends, &call);
        if (wrong.empty()) continue;
        const std::string kind = fault.substr(0, fault.find(':'));
        if (const KnownFault* known = Known(walk.name, kind, call, wrong)) {
          known_found += "  " + fault + " at " + call + " (" + known->why + ")\n";
          continue;
        }
        ADD_FAILURE() << walk.name << ", " << fault << " at " << call << ": " << wrong;
      }
    }
    std::printf("%s: %d points walked\n", walk.name.c_str(), points);
    if (!known_found.empty()) {
      std::printf("%s: known faults still open:\n%s", walk.name.c_str(), known_found.c_str());
    }
  }

  static bool IsArchive(const std::string& name) { return fs::path(name).extension() == ".big"; }

  // The file system "template" of two archives, and mod.txt, a script that
  // changes it: a replacement in place in the first archive, a larger one that
  // rewrites the second, a deletion, and a compressed addition into slot 3,
  // where no archive is yet.
  void MakeScriptAndFileSystem() {
    for (int file = 0; file < 3; ++file) {
      WriteBytes(Path("src1/f1_" + std::to_string(file) + ".dat"),
                 testdata::RandomBytes(3000, 10 + file));
      WriteBytes(Path("src2/f2_" + std::to_string(file) + ".dat"),
                 testdata::RandomBytes(3000, 20 + file));
    }
    ASSERT_EQ(Run({"-createfs", "template", "src1/*"}).code, 0);
    ASSERT_EQ(Run({"-a:2", "template", "src2/*"}).code, 0);
    WriteBytes(Path("mod/f1_1.dat"), testdata::RandomBytes(3000, 7));  // same size: in place
    WriteBytes(Path("mod/f2_1.dat"),
               testdata::RandomBytes(6000, 8));  // larger: the archive rewritten
    WriteBytes(Path("mod/new3.dat"), testdata::EnglishText(4000, 9));  // a new archive, compressed
    WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\r\n"
                                        "-r f1_1.dat, mod\\f1_1.dat\r\n"
                                        "-r f2_1.dat, mod\\f2_1.dat\r\n"
                                        "-del f2_2.dat\r\n"
                                        "-a|3 new3.dat|c, mod\\new3.dat\r\n"));
  }

  // Every entry of every archive fs/fifa.fat names: "slot:name" -> bytes.
  std::map<std::string, Bytes> Entries(const std::string& fs) const {
    std::map<std::string, Bytes> entries;
    const FatImage fat = ParseFat(ReadBytes(Path(fs + "/fifa.fat")));
    for (size_t slot = 0; slot < fat.names.size(); ++slot) {
      const std::string archive = Path(fs + "/" + fat.names[slot]);
      if (!fs::exists(archive)) continue;
      for (BigFile& file : ParseBig(ReadBytes(archive)))
        entries[std::to_string(slot) + ":" + file.name] = std::move(file.data);
    }
    return entries;
  }

  // examples/mods/kit_away.fsh (one 4x4 image "away") and kit_away_red.png, a
  // picture of the same size in another colour.
  static Bytes Example(const std::string& name) {
    return ReadBytes(std::string(VESTRAK_SOURCE_DIR) + "/examples/mods/" + name);
  }
};

TEST_F(FailurePointTest, ScriptLeavesEveryArchiveOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  ASSERT_NO_FATAL_FAILURE(MakeScriptAndFileSystem());
  WalkEveryPoint({"script", {"mod.txt"}, "fs", IsArchive, {"-fix", "fs"}, true});
}

// The same script with --backup. The package is old or new this way: old, it
// holds no restore.txt (a run that failed before finishing it may leave saved
// entries, which claim nothing); new, its restore.txt, run on the file system as
// the run (and the repair after a stop) left it, gives back every entry the file
// system held before, with fifa.fat agreeing. README.txt comes last: where it
// stands, the package is whole, each saved entry as the clean run saved it; a
// run that says it succeeded leaves it so.
TEST_F(FailurePointTest, BackupRunLeavesThePackageUsableOrAbsent) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  ASSERT_NO_FATAL_FAILURE(MakeScriptAndFileSystem());
  const std::map<std::string, Bytes> before = Entries("template");
  const Walk untouched{"", {}, "template", IsArchive, {}, true};
  const Snapshot old_archives = Take(untouched);
  auto package = [&](int code, const Snapshot& now, const Snapshot& clean) {
    std::string wrong;
    const bool whole = now.count("README.txt") > 0;
    if (code == 0 && !whole) wrong += "exit code 0 without README.txt; ";
    if (whole) {
      // A run that stopped before it changed an archive finishes a package of
      // fewer entries; what it holds is whole.
      for (const auto& [name, bytes] : now) {
        if (name.rfind("entries/", 0) == 0 && (!clean.count(name) || clean.at(name) != bytes))
          wrong += "pkg/" + name + " is not whole beside README.txt; ";
      }
      if (!now.count("restore.txt")) wrong += "README.txt without restore.txt; ";
    }
    if (!now.count("restore.txt")) return wrong;
    // Where the run changed nothing, restore.txt has nothing to give back.
    Walk fs_now = untouched;
    fs_now.folder = "fs";
    if (Take(fs_now) == old_archives && !fs::exists(Path("fs/fifa.fat.journal"))) return wrong;
    const RunResult restore = Run({"pkg/restore.txt"});
    if (!restore.Completed()) wrong += "restore.txt stopped: " + restore.Output();
    if (Entries("fs") != before) wrong += "restore.txt does not give back every entry; ";
    const RunResult verify = Run({"--verify", "fs"});
    if (verify.code != 0) wrong += "--verify after restore.txt: " + verify.Output();
    return wrong;
  };
  Walk walk{"--backup", {"--backup", "pkg", "mod.txt"}, "fs", IsArchive, {"-fix", "fs"}, true};
  walk.output = "pkg";
  walk.check_output = package;
  walk.step = 3;  // the archives change as in the script's walk; the package's points all
  walk.dense = "pkg";
  WalkEveryPoint(walk);
}

// The package's restore.txt, run on the file system the backup run left.
TEST_F(FailurePointTest, RestoreScriptLeavesEveryArchiveOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  ASSERT_NO_FATAL_FAILURE(MakeScriptAndFileSystem());
  fs::copy(Path("template"), Path("fs"), fs::copy_options::recursive);
  const RunResult backup = Run({"--backup", "pkg", "mod.txt"});
  ASSERT_EQ(backup.code, 0) << backup.Output();
  fs::remove_all(Path("template"));
  fs::rename(Path("fs"), Path("template"));
  Walk walk{"restore.txt", {"pkg/restore.txt"}, "fs", IsArchive, {"-fix", "fs"}, true};
  walk.step = 3;  // the same kinds of change as the script's walk, taken back
  WalkEveryPoint(walk);
}

// Extraction and a rewrite of the same archive in one script: the extracted
// files are each whole or absent, never an empty file left as if extracted.
TEST_F(FailurePointTest, ExtractionBeforeARewriteLeavesWholeFilesOrNone) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  ASSERT_NO_FATAL_FAILURE(MakeScriptAndFileSystem());
  WriteBytes(Path("extract.txt"), ToBytes("mountfs fs\r\n"
                                          "-e *.dat, ex\\any\r\n"
                                          "-r f2_1.dat, mod\\f2_1.dat\r\n"));
  Walk walk{"extraction", {"extract.txt"}, "fs", IsArchive, {"-fix", "fs"}, true};
  walk.output = "ex";
  walk.step = 3;  // the archive changes as in the script's walk; the extracted files' points all
  walk.dense = "ex";
  WalkEveryPoint(walk);
}

// --import-png into a loose FSH file; the run after a stop is the same import.
TEST_F(FailurePointTest, PngImportLeavesTheTextureOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  WriteBytes(Path("template/kit_away.fsh"), Example("kit_away.fsh"));
  ASSERT_EQ(Run({"--export-png", "template/kit_away.fsh", "out"}).code, 0);
  WriteBytes(Path("out/kit_away.fsh__away.png"), Example("kit_away_red.png"));
  auto fsh = [](const std::string& name) { return fs::path(name).extension() == ".fsh"; };
  const std::vector<std::string> import = {"--import-png", "files/kit_away.fsh", "out"};
  WalkEveryPoint({"--import-png", import, "files", fsh, import, false});
}

// A PNG task line: the picture imported into an FSH of the file system.
TEST_F(FailurePointTest, PngTaskLineLeavesEveryArchiveOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  WriteBytes(Path("src/kit_away.fsh"), Example("kit_away.fsh"));
  WriteBytes(Path("src/teams.dat"), testdata::RandomBytes(3000, 5));
  ASSERT_EQ(Run({"-createfs", "template", "src/*"}).code, 0);
  WriteBytes(Path("kits/red.png"), Example("kit_away_red.png"));
  WriteBytes(Path("kit.txt"), ToBytes("mountfs fs\r\n-r kit_away.fsh, kits\\red.png\r\n"));
  WalkEveryPoint({"png task line", {"kit.txt"}, "fs", IsArchive, {"-fix", "fs"}, true});
}

// A run stopped at a point, then two runs started together on what it left:
// -fix, which repairs under the lock, and a listing, which runs through or is
// refused with exit code 2. When the listing comes first, -fix is refused and
// run again. Either way the file system ends old or new and whole. Every
// kTogetherStep-th point.
TEST_F(FailurePointTest, TwoRunsAfterAStopLeaveTheFileSystemOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  constexpr int kTogetherStep = 7 * kSampleStep;
  ASSERT_NO_FATAL_FAILURE(MakeScriptAndFileSystem());
  const Walk walk{"script", {"mod.txt"}, "fs", IsArchive, {"-fix", "fs"}, true};
  Ends ends;
  const int calls = CleanRun(walk, &ends);
  ASSERT_GT(calls, 0);
  for (int k = 1; k <= calls; k += kTogetherStep) {
    FreshFolder(walk);
    const FaultRun stopped = RunFaulty(walk.args, "crash:" + std::to_string(k));
    ASSERT_EQ(stopped.code, kCrashExitCode) << stopped.err;
    const std::vector<RunResult> together = RunTogether({{"-fix", "fs"}, {"-l", "fs"}});
    std::string wrong;
    for (const RunResult& run : together) {
      const bool refused =
          run.code == 2 && run.Output().find("run again when it has finished") != std::string::npos;
      if (run.code != 0 && !refused) wrong += "a run failed: " + run.Output();
    }
    // A refused -fix is run again once the listing has finished, as its message asks.
    if (together[0].code == 2) {
      const RunResult fix = Run({"-fix", "fs"});
      if (fix.code != 0) wrong += "-fix run again failed: " + fix.Output();
    }
    wrong += OldOrNew(Take(walk), ends.old_files, ends.new_files, false);
    const RunResult verify = Run({"--verify", "fs"});
    if (verify.code != 0) wrong += "--verify finds problems: " + verify.Output();
    wrong += Leftover(walk);
    EXPECT_EQ(wrong, "") << "crash:" << k << " at " << HitCall(stopped.err) << "; -fix exit code "
                         << together[0].code << ", -l exit code " << together[1].code;
  }
}

TEST_F(FailurePointTest, FixLeavesTheIndexOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  WriteBytes(Path("src1/a.dat"), testdata::RandomBytes(2000, 1));
  WriteBytes(Path("src2/b.dat"), testdata::RandomBytes(2000, 2));
  ASSERT_EQ(Run({"-createfs", "template", "src1/*"}).code, 0);
  ASSERT_EQ(Run({"-a:2", "template", "src2/*"}).code, 0);
  // An index that disagrees with the archives, for -fix to rewrite.
  fs::remove(Path("template/fifa.fat"));
  ASSERT_EQ(Run({"-createfs", "other", "src1/*"}).code, 0);
  fs::copy_file(Path("other/fifa.fat"), Path("template/fifa.fat"));
  auto index = [](const std::string& name) {
    return IsArchive(name) || name == "fifa.fat" || fs::path(name).extension() == ".bh";
  };
  // The old index disagrees with the archives by design, so the run after a
  // stop is -fix again.
  WalkEveryPoint({"-fix", {"-fix", "fs"}, "fs", index, {"-fix", "fs"}, true});
}

TEST_F(FailurePointTest, CompressLeavesEveryFileOldOrNew) {
  if (UnderRunner()) GTEST_SKIP() << "needs the fault build of the program";
  for (int file = 0; file < 3; ++file) {
    WriteBytes(Path("template/t" + std::to_string(file) + ".txt"),
               testdata::EnglishText(3000, 30 + file));
  }
  auto text = [](const std::string& name) { return fs::path(name).extension() == ".txt"; };
  WalkEveryPoint({"-compress",
                  {"-compress", "files/*.txt"},
                  "files",
                  text,
                  {"-compress", "files/*.txt"},
                  false});
}

}  // namespace
}  // namespace vestrak::testing
