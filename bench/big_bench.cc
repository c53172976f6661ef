// Archive operations at scale: rewriting a 512 MiB archive through the
// temporary file (against `cp` of the same file in the same run: plain,
// flushed, and flushed and renamed over an older copy), replacing a
// 64 KiB entry in place in a 1 MiB and a 1 GiB archive, opening a directory of
// 50,000 names and looking names up in it and in fifa.fat. Files live in a
// fresh directory under the system's temporary directory, which is also the
// working directory (where the writer puts its temporary file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/big_archive.h"
#include "formats/fat_index.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;

// Never destroyed, so the exit handler that removes the directory can still read it.
const std::string& BenchDir() {
  static const std::string* dir = [] {
    fs::path path =
        fs::temp_directory_path() / ("vestrak_big_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
    fs::current_path(path);
    auto* name = new std::string(path.string());
    std::atexit([] {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(BenchDir(), ignored);
    });
    return name;
  }();
  return *dir;
}

// Peak resident memory of the process so far, from /proc (0 where there is none).
double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// An archive of entries of the given sizes, laid out as this system writes it. With real_data the
// entries hold non-zero bytes, written through a 1 MiB buffer; otherwise the file is extended
// sparsely (the in-place benchmark touches only the directory and one entry).
std::string MakeArchive(const std::string& name, const std::vector<int64_t>& sizes,
                        bool real_data) {
  std::string path = BenchDir() + "/" + name;
  BigArchive big(path, nullptr);
  big.CreateNew();
  for (size_t i = 0; i < sizes.size(); ++i)
    big.entries().push_back({"data/entry" + std::to_string(i) + ".bin", 0, 0});
  int64_t offset = AlignUp(big.DirectorySize());
  for (size_t i = 0; i < sizes.size(); ++i) {
    big.entries()[i].offset = static_cast<int32_t>(offset);
    big.entries()[i].size = static_cast<int32_t>(sizes[i]);
    offset += AlignUp(sizes[i]);
  }
  if (real_data) {
    std::vector<uint8_t> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 131 + 7);
    big.stream()->Seek(0);
    for (int64_t left = offset; left > 0; left -= static_cast<int64_t>(chunk.size())) {
      big.stream()->Write(chunk.data(), static_cast<size_t>(std::min<int64_t>(
                                            left, static_cast<int64_t>(chunk.size()))));
    }
  } else {
    big.stream()->SetSize(static_cast<uint64_t>(offset));
  }
  big.WriteDirectory(true);
  return path;
}

void BM_RewriteGrowingMiddleEntry512MiB(benchmark::State& state) {
  static const std::string path =
      MakeArchive("rewrite.big", std::vector<int64_t>(512, 1 << 20), true);
  for (auto _ : state) {
    BigArchive big(path, nullptr);
    big.Open();
    const int middle = static_cast<int>(big.entries().size() / 2);
    const int64_t room = big.entries()[middle + 1].offset - big.entries()[middle].offset;
    MemoryStream grown(std::vector<uint8_t>(static_cast<size_t>(room + 1), 0x42));
    big.ApplyChanges({middle}, {&grown}, {});
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(big.archive_size()));
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_RewriteGrowingMiddleEntry512MiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// "cp 'source' 'target'", followed by "sync 'target'" when asked.
std::string ShellCopy(const std::string& source, const std::string& target, bool sync) {
  std::string command = "cp '";
  command.append(source).append("' '").append(target).append("'");
  if (sync) command.append(" && sync '").append(target).append("'");
  return command;
}

// Argument 1: cp held to the rewrite's rule that the new file is flushed before
// it replaces the archive (a crash leaves the old or the new archive).
void BM_CpOfTheSameArchive(benchmark::State& state) {
  const std::string source = BenchDir() + "/rewrite.big";
  const std::string target = BenchDir() + "/copy.big";
  for (auto _ : state) {
    if (std::system(ShellCopy(source, target, state.range(0) != 0).c_str()) != 0) {
      state.SkipWithError("cp failed");
    }
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(fs::file_size(source)));
  }
}
BENCHMARK(BM_CpOfTheSameArchive)
    ->ArgName("sync")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// The whole of the rewrite's job done with cp: a new copy, flushed, renamed
// over an older copy of the same size, whose blocks the file system frees then
// (as it frees the old archive's when the rewrite replaces it). On a file
// system that discards freed blocks this freeing is a large share of the time.
void BM_CpSyncAndRenameOverAnOlderCopy(benchmark::State& state) {
  const std::string source = BenchDir() + "/rewrite.big";
  const std::string older = BenchDir() + "/older.big";
  const std::string fresh = BenchDir() + "/fresh.big";
  const std::string command =
      ShellCopy(source, fresh, true) + " && mv '" + fresh + "' '" + older + "'";
  if (std::system(ShellCopy(source, older, true).c_str()) != 0) state.SkipWithError("cp failed");
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp or mv failed");
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(fs::file_size(source)));
  }
  fs::remove(older);
}
BENCHMARK(BM_CpSyncAndRenameOverAnOlderCopy)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// Open, replace the 64 KiB entry 8 of 16 with 64 KiB of new data, close: the
// same cost whatever the archive's size. Argument: archive size in MiB; the 15
// other entries share the rest.
void BM_ReplaceFittingEntryInPlace(benchmark::State& state) {
  const int64_t mib = state.range(0);
  std::vector<int64_t> sizes(16, (mib * (1 << 20) - 65536) / 15 / 256 * 256);
  sizes[8] = 65536;
  const std::string path = MakeArchive("inplace" + std::to_string(mib) + ".big", sizes, false);
  MemoryStream data(std::vector<uint8_t>(64 * 1024, 0x17));
  for (auto _ : state) {
    BigArchive big(path, nullptr);
    big.Open();
    big.ApplyChanges({8}, {&data}, {});
  }
  fs::remove(path);
}
BENCHMARK(BM_ReplaceFittingEntryInPlace)
    ->Arg(1)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Open, replace the 64 MiB entry 1 of 3 with 64 MiB of new data, close: the
// new data written once, the bytes it overwrites saved once beforehand (the
// undo journal), each flushed.
void BM_ReplaceLargeEntryInPlace(benchmark::State& state) {
  constexpr int64_t kEntry = int64_t{64} << 20;
  const std::string path = MakeArchive("inplace_large.big", {kEntry, kEntry, kEntry}, true);
  MemoryStream data(std::vector<uint8_t>(static_cast<size_t>(kEntry), 0x29));
  for (auto _ : state) {
    BigArchive big(path, nullptr);
    big.Open();
    big.ApplyChanges({1}, {&data}, {});
    state.SetBytesProcessed(state.bytes_processed() + kEntry);
  }
  fs::remove(path);
}
BENCHMARK(BM_ReplaceLargeEntryInPlace)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_OpenDirectoryOf50000Names(benchmark::State& state) {
  static const std::string path = MakeArchive("names.big", std::vector<int64_t>(50000, 0), false);
  for (auto _ : state) {
    BigArchive big(path, nullptr);
    big.Open();
    benchmark::DoNotOptimize(big.entries().data());
  }
}
BENCHMARK(BM_OpenDirectoryOf50000Names)->Unit(benchmark::kMillisecond);

// 100,000 look-ups (half of them misses) in 50,000 entries, index build included.
void BM_FindEntry100000In50000(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("data/entry" + std::to_string(i) + ".bin");
  for (auto _ : state) {
    BigArchive big("", nullptr);
    for (int i = 0; i < 50000; ++i) big.entries().push_back({names[static_cast<size_t>(i)], 0, 0});
    int found = 0;
    for (const std::string& name : names) found += big.FindEntry(name) >= 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindEntry100000In50000)->Unit(benchmark::kMillisecond);

void BM_FatLookup100000In50000(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("data/entry" + std::to_string(i) + ".bin");
  for (auto _ : state) {
    FatIndex fat("", nullptr);
    for (int i = 0; i < 50000; ++i) {
      FatRecord entry;
      entry.hash = NameHash(names[static_cast<size_t>(i)]);
      fat.Add(0, entry);
    }
    int found = 0;
    for (const std::string& name : names) found += fat.Lookup(name) >= 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FatLookup100000In50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrak
