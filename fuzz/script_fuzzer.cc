// Runs arbitrary text as a script. The parser must end every input with reports
// or silence: no crash, no hang (loops are cut by a line budget), no memory
// blow-up, and a collected state that keeps its invariants. Immediate commands
// are off, so nothing is written; the run sits in a scratch directory of its own
// with a Wine prefix holding one registry key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/events.h"
#include "fuzz/scratch_folder.h"
#include "script/script_runner.h"

namespace {

void PrepareScratchDirectory() {
  namespace fs = std::filesystem;
  const fs::path& dir = vestrak_fuzz::ScratchFolder("vestrak_script_fuzz");
  fs::create_directories(dir / "src" / "sub");
  std::ofstream(dir / "src" / "a.dat") << "a";
  std::ofstream(dir / "src" / "data[slash]b.dat") << "b";
  std::ofstream(dir / "one.big") << "BIGF";
  std::ofstream(dir / "system.reg")
      << "WINE REGISTRY Version 2\n\n[Software\\\\EA SPORTS\\\\FIFA 06] 1\n"
         "\"Install Dir\"=\"C:\\\\Games\\\\FIFA 06\"\n\"N\"=dword:00000001\n";
  std::ofstream(dir / "user.reg") << "WINE REGISTRY Version 2\n";
  fs::current_path(dir);
  setenv("WINEPREFIX", dir.c_str(), 1);
}

// Lines as the loader splits them: at CR LF, LF or CR (NUL bytes are kept, to
// reach the parser's own handling of them).
std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = (PrepareScratchDirectory(), true);
  (void)prepared;

  vestrak::MessageSink sink([](vestrak::MessageKind kind, const std::string&) {
    if (kind > vestrak::MessageKind::kSuspend) std::abort();
  });
  vestrak::ScriptRunner parser(&sink);
  parser.immediate_commands = false;
  parser.line_limit = 2000;
  parser.max_expansion = 1 << 16;
  parser.variables = {{"$dir_fifa06$", "C:\\Games\\FIFA 06"}, {"$mydocumentsfolder$", ""}};

  std::vector<std::string> lines = SplitLines(data, size);
  try {
    parser.RunLines(lines);
  } catch (const vestrak::Error&) {
    // Platform errors (a registry value of another type) pass to the caller.
  }

  for (const vestrak::Task& task : parser.plan.tasks) {
    if (task.op > vestrak::TaskOp::kDelete ||
        task.fsh_mode > vestrak::FshHashing::kGroupRetrieveAndRandom ||
        task.fsh_hash.size() > vestrak::kTaskHashLength || task.big_number < -1 ||
        task.big_number > 99 || task.data != nullptr) {
      std::abort();
    }
  }
  for (size_t i = 0; i < parser.plan.big_mounts.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (parser.plan.big_mounts[i].file_name == parser.plan.big_mounts[j].file_name ||
          parser.plan.big_mounts[i].big_id == parser.plan.big_mounts[j].big_id) {
        std::abort();
      }
    }
  }
  if (parser.plan.fsh_mode > vestrak::FshHashing::kGroupRetrieveAndRandom) std::abort();
  return 0;
}
