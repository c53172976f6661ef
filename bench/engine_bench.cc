// Whole-process scenarios of the engine on a synthetic file system of 20 archives
// and 50,000 entries: scripts of 5,000 / 10,000 / 20,000 add and replace tasks,
// "-fix", "-l", "--list --json", and the peak memory of a run on small against large archives.
// The file systems are made once per process under the system's temp directory
// (with the program's own archive classes) and copied fresh for every run that
// changes them. Counters: entries, tasks, peak_rss_kib (when /usr/bin/time is
// there), read_bytes and read_budget of a traced "-fix" run (when strace is there).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_file_system.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;
using bench::ArchivePath;

constexpr int kArchives = 20;
constexpr int kEntriesPerArchive = 2500;  // 50,000 in all
constexpr int kTaskCounts[] = {5000, 10000, 20000};

// Names are built by appending: g++ 12 warns falsely (-Wrestrict) on
// "literal" + std::to_string(n) at -O2.
std::string Join(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

std::string EntryName(int slot, int index) {
  return Join({"data/s", std::to_string(slot), "/e", std::to_string(index), ".dat"});
}

// The name of a file on disk that stands for EntryName(slot, index).
std::string EscapedEntryName(int slot, int index) {
  return Join({"data[slash]s", std::to_string(slot), "[slash]e", std::to_string(index), ".dat"});
}

// A file system of kArchives archives whose entries carry entry_size bytes each.
void MakeFileSystem(const fs::path& dir, size_t entry_size) {
  fs::create_directories(dir);
  for (int slot = 0; slot < kArchives; ++slot) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (int index = 0; index < kEntriesPerArchive; ++index) {
      entries.emplace_back(EntryName(slot, index), std::vector<uint8_t>(entry_size, 'a' + slot));
    }
    bench::WriteArchive(dir, slot, std::move(entries));
  }
  bench::IndexArchives(dir, kArchives);
}

class World {
 public:
  static World& Get() {
    static World world;
    return world;
  }
  bench::TempFolder root{"vestrak-bench-"};
  fs::path small_fs;  // 64-byte entries
  fs::path large_fs;  // 4 KiB entries: the same directory, 64 times the data
  // Per task count N: sources/N/replace holds N/2 files named after existing
  // entries ("data[slash]s3[slash]e7.dat"), sources/N/add N/2 new ones, 48 bytes each.
  fs::path sources;

  World(const World&) = delete;
  World& operator=(const World&) = delete;

 private:
  World() {
    small_fs = root.path() / "small";
    large_fs = root.path() / "large";
    sources = root.path() / "src";
    MakeFileSystem(small_fs, 64);
    MakeFileSystem(large_fs, 4096);
    for (int tasks : kTaskCounts) {
      const fs::path replace = sources / std::to_string(tasks) / "replace";
      const fs::path add = sources / std::to_string(tasks) / "add";
      fs::create_directories(replace);
      fs::create_directories(add);
      for (int i = 0; i < tasks / 2; ++i) {
        const int slot = i % kArchives, index = (i / kArchives) % kEntriesPerArchive;
        std::ofstream(replace / EscapedEntryName(slot, index)) << std::string(48, 'r');
        std::ofstream(add / Join({"a", std::to_string(i), ".dat"})) << std::string(48, 'n');
      }
    }
  }
};

std::pair<int, long> RunProgram(const fs::path& dir, const std::string& args) {
  return bench::RunInFolder(dir, std::string("'") + VESTRAK_BINARY + "' " + args);
}

// A fresh copy of a file system as work/fs, and a script of tasks: half replace
// existing entries (spread over all archives), half add new names. Like a modder's
// script, it names whole folders: each task line expands into one task per file.
fs::path PrepareRun(const fs::path& pristine, int tasks) {
  World& world = World::Get();
  const fs::path work = world.root.path() / "work";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(pristine, work / "fs", fs::copy_options::recursive);
  const fs::path sources = world.sources / std::to_string(tasks);
  std::ofstream script(work / "script.txt");
  script << "mountfs fs\r\nfshhashing off\r\n"
         << "-r *, " << (sources / "replace" / "*").string() << "\r\n"
         << "-a *, " << (sources / "add" / "*").string() << "\r\n";
  return work;
}

void BM_ScriptAddReplace(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  long peak = -1;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path work = PrepareRun(World::Get().small_fs, tasks);
    state.ResumeTiming();
    auto [status, rss] = RunProgram(work, "script.txt");
    if (status != 0) state.SkipWithError("the run failed");
    peak = rss;
  }
  state.counters["tasks"] = tasks;
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_ScriptAddReplace)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Peak memory of one run of 5,000 tasks on archives of small against large entries.
void BM_PeakMemoryByArchiveBytes(benchmark::State& state) {
  World& world = World::Get();
  const fs::path& pristine = state.range(0) == 0 ? world.small_fs : world.large_fs;
  long peak = -1;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path work = PrepareRun(pristine, 5000);
    state.ResumeTiming();
    peak = RunProgram(work, "script.txt").second;
  }
  uintmax_t bytes = 0;
  for (int slot = 0; slot < kArchives; ++slot) bytes += fs::file_size(ArchivePath(pristine, slot));
  state.counters["archive_mib"] = static_cast<double>(bytes >> 20);
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_PeakMemoryByArchiveBytes)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The names alone into a list file ("-l"), and the listing for tools: every entry
// with its fifa.fat record as JSON on standard output (discarded), whose goal
// is under 0.5 s for the 50,000 entries.
void BM_ListWholeFileSystem(benchmark::State& state, const char* args) {
  World& world = World::Get();
  for (auto _ : state) {
    auto [status, rss] = RunProgram(world.small_fs, args);
    if (status != 0) state.SkipWithError("the run failed");
    state.counters["peak_rss_kib"] = static_cast<double>(rss);
  }
  state.counters["entries"] = kArchives * kEntriesPerArchive;
}
BENCHMARK_CAPTURE(BM_ListWholeFileSystem, names, "-l . list.txt")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ListWholeFileSystem, json, "--list . --json")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_FixWholeFileSystem(benchmark::State& state) {
  World& world = World::Get();
  for (auto _ : state) {
    auto [status, rss] = RunProgram(world.small_fs, "-fix .");
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.counters["entries"] = kArchives * kEntriesPerArchive;
}
BENCHMARK(BM_FixWholeFileSystem)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes that a whole "-fix" run reads from the files of the file system,
// counted by strace (when installed) from the read calls on those files, against
// the budget: all of fifa.fat, every archive's header and directory, and five
// bytes per entry.
uint64_t BytesReadFromFiles(const fs::path& trace, const std::string& prefix) {
  std::ifstream in(trace);
  uint64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t path = line.find('<');
    const size_t result = line.rfind(" = ");
    if (path == std::string::npos || result == std::string::npos) continue;
    if (line.compare(path + 1, prefix.size(), prefix) != 0) continue;
    total += std::strtoull(line.c_str() + result + 3, nullptr, 10);
  }
  return total;
}

void BM_FixBytesRead(benchmark::State& state) {
  World& world = World::Get();
  const fs::path trace = world.root.path() / "trace.txt";
  const bool traced = fs::exists("/usr/bin/strace");
  uint64_t read = 0;
  for (auto _ : state) {
    if (!traced) break;
    const std::string command =
        "cd '" + world.small_fs.string() + "' && /usr/bin/strace -f -y -e trace=read,pread64 -o '" +
        trace.string() + "' '" + VESTRAK_BINARY + "' -fix . > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) state.SkipWithError("the run failed");
    read = BytesReadFromFiles(trace, world.small_fs.string() + "/");
  }
  uint64_t budget = fs::file_size(world.small_fs / "fifa.fat");
  for (int slot = 0; slot < kArchives; ++slot) {
    budget += 16;
    for (int index = 0; index < kEntriesPerArchive; ++index) {
      budget += 9 + EntryName(slot, index).size() + 5;
    }
  }
  state.counters["read_bytes"] = traced ? static_cast<double>(read) : -1;
  state.counters["read_budget"] = static_cast<double>(budget);
}
BENCHMARK(BM_FixBytesRead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vestrak
