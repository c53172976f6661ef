// "--verify" of a file system of 20 archives and 50,000 entries (about 1 GiB),
// against "cat" of the same archives to /dev/null, each with a cold cache (the
// page cache dropped before every run; needs root, else those two runs are
// skipped with a message) and a warm one. Six entries in ten are compressed,
// the rest stored raw, as in the games' archives. Counters: archive_mib,
// entries, peak_rss_kib of the run (when /usr/bin/time is there), and
// peak_rss_kib for a file system of the same entries twice as large,
// which must stay the same: memory does not grow with the archives.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_file_system.h"
#include "codecs/refpack.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;
using bench::ArchivePath;

constexpr int kArchives = 20;
constexpr int kEntriesPerArchive = 2500;  // 50,000 in all
constexpr int kCompressedOutOfTen = 6;

// Text-like data: words from a small vocabulary, which compresses about 3:1.
std::vector<uint8_t> Words(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"kit ",   "ball ",   "stadium ", "player ", "face ",
                                       "team ",  "league ", "season ",  "goal ",   "net ",
                                       "crowd ", "pitch ",  "boots ",   "model ",  "shirt "};
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  while (data.size() < size) {
    const std::string word = kWords[random() % 15];
    data.insert(data.end(), word.begin(), word.end());
    if (random() % 7 == 0) data.push_back(static_cast<uint8_t>('0' + random() % 10));
  }
  data.resize(size);
  return data;
}

// kArchives archives whose entries hold scale times the usual data, indexed
// and with .bh files as -fix writes them.
void MakeFileSystem(const fs::path& dir, size_t scale) {
  fs::create_directories(dir);
  std::vector<std::vector<uint8_t>> packed, raw;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::vector<uint8_t> text = Words(60 * 1024 * scale, i);
    packed.push_back(RefPackCompress(text.data(), text.size()));
    raw.push_back(Words(28 * 1024 * scale, 100 + i));
  }
  for (int slot = 0; slot < kArchives; ++slot) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (int index = 0; index < kEntriesPerArchive; ++index) {
      const auto& source = index % 10 < kCompressedOutOfTen ? packed : raw;
      entries.emplace_back("data/s" + std::to_string(slot) + "/e" + std::to_string(index),
                           source[(index / 10) % source.size()]);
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
  bench::TempFolder root{"vestrak-verify-bench-"};
  fs::path normal, large;
  uintmax_t archive_bytes = 0;

  World(const World&) = delete;
  World& operator=(const World&) = delete;

 private:
  World() {
    normal = root.path() / "fs";
    large = root.path() / "large";
    MakeFileSystem(normal, 1);
    MakeFileSystem(large, 2);
    for (int slot = 0; slot < kArchives; ++slot) {
      archive_bytes += fs::file_size(ArchivePath(normal, slot));
    }
  }
};

// Drops the page cache; false when that is not allowed (not root, or a
// container without write access to /proc/sys).
bool DropCaches() {
  return std::system("sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null") == 0;
}

std::string VerifyCommand() { return std::string("'") + VESTRAK_BINARY + "' --verify ."; }
std::string CatCommand() { return "cat zdata_*.big"; }

// range(0): 0 = warm cache, 1 = cold; the command: cat or --verify.
void Measure(benchmark::State& state, const std::string& command, bool expect_zero_exit) {
  World& world = World::Get();
  const bool cold = state.range(0) == 1;
  long peak = -1;
  for (auto _ : state) {
    state.PauseTiming();
    if (cold && !DropCaches()) {
      state.SkipWithError("the page cache cannot be dropped here (needs root)");
      break;
    }
    if (!cold) bench::RunInFolder(world.normal, CatCommand());  // every byte in the cache
    state.ResumeTiming();
    auto [status, rss] = bench::RunInFolder(world.normal, command);
    if (expect_zero_exit && status != 0) state.SkipWithError("the run failed");
    peak = rss;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * world.archive_bytes));
  state.counters["archive_mib"] = static_cast<double>(world.archive_bytes >> 20);
  state.counters["entries"] = kArchives * kEntriesPerArchive;
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

void BM_Cat(benchmark::State& state) { Measure(state, CatCommand(), true); }
BENCHMARK(BM_Cat)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Verify(benchmark::State& state) { Measure(state, VerifyCommand(), true); }
BENCHMARK(BM_Verify)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same entries twice as large: peak memory stays where it was.
void BM_VerifyPeakMemoryOfLargerArchives(benchmark::State& state) {
  World& world = World::Get();
  long peak = -1;
  uintmax_t bytes = 0;
  for (int slot = 0; slot < kArchives; ++slot)
    bytes += fs::file_size(ArchivePath(world.large, slot));
  for (auto _ : state) {
    auto [status, rss] = bench::RunInFolder(world.large, VerifyCommand());
    if (status != 0) state.SkipWithError("the run failed");
    peak = rss;
  }
  state.counters["archive_mib"] = static_cast<double>(bytes >> 20);
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_VerifyPeakMemoryOfLargerArchives)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vestrak
