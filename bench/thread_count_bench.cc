// Whole-process: "-a fs kits/* -c" of 300 files of 1-4 MiB of game-like data
// into a small file system, with one thread (VESTRAK_THREADS=1) against every
// hardware thread. Each iteration runs both on fresh copies of the file system
// (the copies are not timed), checks that they leave the same archive, and
// reports the seconds of each and their ratio; the iteration's time is that of
// the run on every thread. Goal: a speed-up of at least 0.8 times the number of
// hardware threads. The sources are made once per process under the system's
// temp directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_file_system.h"
#include "bench/refpack_test_data.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 300;

// The files to add and a small file system to add them to, made once.
struct World {
  static World& Get() {
    static World world;
    return world;
  }
  bench::TempFolder root{"vestrak-thread-bench-"};
  fs::path kits = root.path() / "kits";
  fs::path pristine = root.path() / "pristine";  // one small file, made by -createfs
  uint64_t kit_bytes = 0;

 private:
  World() {
    fs::create_directories(kits);
    testdata::Rng rng(20);
    for (int i = 0; i < kFiles; ++i) {
      const size_t size = (1u << 20) + rng.Below(3u << 20);
      const std::vector<uint8_t> data = testdata::GameData(size, 1000 + i);
      std::ofstream(kits / ("kit" + std::to_string(1000 + i) + ".dat"), std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
      kit_bytes += size;
    }
    fs::create_directories(root.path() / "first");
    std::ofstream(root.path() / "first" / "readme.txt") << "first file";
    bench::RunInFolder(root.path(),
                       std::string("'") + VESTRAK_BINARY + "' -createfs pristine 'first/*'");
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds of one run with threads threads on a fresh copy named work.
double TimedAdd(const std::string& work, unsigned threads, bool& failed) {
  World& world = World::Get();
  const fs::path dir = world.root.path() / work;
  fs::remove_all(dir);
  fs::copy(world.pristine, dir, fs::copy_options::recursive);
  const std::string command = "env VESTRAK_THREADS=" + std::to_string(threads) + " '" +
                              VESTRAK_BINARY + "' -a . '" + (world.kits / "*").string() + "' -c";
  const auto start = std::chrono::steady_clock::now();
  failed = bench::RunInFolder(dir, command).first != 0 || failed;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AddCompressedOneThreadAgainstAll(benchmark::State& state) {
  World& world = World::Get();
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  double one_seconds = 0, all_seconds = 0;
  for (auto _ : state) {
    bool failed = false;
    const double one = TimedAdd("one", 1, failed);
    const double every = TimedAdd("all", all, failed);
    state.SetIterationTime(every);
    one_seconds += one;
    all_seconds += every;
    if (failed) state.SkipWithError("a run failed");
    for (const char* name : {"fifa.fat", "zdata_01.big", "zdata_01.bh"}) {
      if (ReadAll(world.root.path() / "one" / name) != ReadAll(world.root.path() / "all" / name)) {
        state.SkipWithError("the runs left different file systems");
      }
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["files"] = kFiles;
  state.counters["MiB"] = static_cast<double>(world.kit_bytes >> 20);
  state.counters["threads"] = all;
  state.counters["one_thread_s"] = one_seconds / runs;
  state.counters["all_threads_s"] = all_seconds / runs;
  state.counters["speedup"] = one_seconds / all_seconds;
  state.counters["goal"] = 0.8 * all;
}
BENCHMARK(BM_AddCompressedOneThreadAgainstAll)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

}  // namespace
}  // namespace vestrak
