// -compress and -decompress of one file of 8 MiB of English-like text as whole
// processes of the built program, each next to its yardstick measured in the
// same iterations, so that a busy machine slows both alike:
//  - compress: the compressor alone plus the same file I/O the program needs
//    (read the file, write the new one, flush it, rename it over the old one);
//  - decompress: that file I/O alone (read the compressed file, write, flush
//    and rename the 8 MiB), and beside it the decoder plus that I/O
//    (decoder_io_ms, ratio_decoder_io): decoding alone takes most of the
//    I/O's time, which the first yardstick leaves out.
// The program runs with an empty Wine prefix: at start-up it reads the games'
// folders from the registry, which on POSIX is the prefix's hive files, and
// what that costs depends on the machine's prefix, not on the file I/O measured
// here. Each iteration starts from a fresh, flushed input file (not timed). The
// counters are medians over the iterations: process_ms, yardstick_ms and their
// ratio (targets: at most 1.15 for compress, 1.1 for decompress).
//
//   build-bench/whole_file_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_file_system.h"
#include "bench/refpack_test_data.h"
#include "codecs/refpack.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kTextSize = size_t{8} << 20;

struct Work {
  vestrak::bench::TempFolder dir{"vestrak-whole-file-bench-"};
  std::string file;
  std::vector<uint8_t> text;
  std::vector<uint8_t> packed;

  static Work& Get() {
    static Work work;
    return work;
  }

 private:
  Work() {
    file = (dir.path() / "text.dat").string();
    text = vestrak::testdata::EnglishText(kTextSize);
    packed = vestrak::RefPackCompress(text.data(), text.size());
  }
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the program on the work file; returns its wall time, or a negative value
// when it failed.
double RunProgram(const Work& work, const char* operation) {
  const std::string command = "cd '" + work.dir.path().string() + "' && WINEPREFIX='" +
                              (work.dir.path() / "no-wine").string() + "' exec '" + VESTRAK_BINARY +
                              "' " + operation + " text.dat > /dev/null 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = Milliseconds(Clock::now() - start);
  return status == 0 ? ms : -1;
}

// The file I/O of an in-place rewrite: the old content read whole, the new one
// written beside it, flushed and renamed over it.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  return vestrak::platform::File::Open(path, vestrak::platform::OpenMode::kRead)->ReadAll();
}

void Measure(benchmark::State& state, const std::vector<uint8_t>& input, const char* operation,
             const std::vector<uint8_t>& expected, bool compress) {
  Work& work = Work::Get();
  std::vector<double> process, yardstick, decoder_io;
  for (auto _ : state) {
    vestrak::platform::WriteFileAtomically(work.file, input.data(), input.size());
    const double ms = RunProgram(work, operation);
    if (ms < 0 || ReadWhole(work.file) != expected) {
      state.SkipWithError("the program failed or wrote other bytes");
      return;
    }
    process.push_back(ms);

    vestrak::platform::WriteFileAtomically(work.file, input.data(), input.size());
    const auto start = Clock::now();
    const std::vector<uint8_t> data = ReadWhole(work.file);
    if (compress) {
      const std::vector<uint8_t> packed = vestrak::RefPackCompress(data.data(), data.size());
      vestrak::platform::WriteFileAtomically(work.file, packed.data(), packed.size());
    } else {
      benchmark::DoNotOptimize(data.data());
      vestrak::platform::WriteFileAtomically(work.file, expected.data(), expected.size());
    }
    yardstick.push_back(Milliseconds(Clock::now() - start));

    if (!compress) {
      vestrak::platform::WriteFileAtomically(work.file, input.data(), input.size());
      const auto decode_start = Clock::now();
      const std::vector<uint8_t> packed = ReadWhole(work.file);
      const std::vector<uint8_t> text =
          vestrak::RefPackDecompress(packed.data(), packed.size(), work.file);
      vestrak::platform::WriteFileAtomically(work.file, text.data(), text.size());
      decoder_io.push_back(Milliseconds(Clock::now() - decode_start));
    }
    state.SetIterationTime(ms / 1000);
  }
  if (process.empty()) return;
  state.counters["process_ms"] = Median(process);
  state.counters["yardstick_ms"] = Median(yardstick);
  state.counters["ratio"] = Median(process) / Median(yardstick);
  if (!decoder_io.empty()) {
    state.counters["decoder_io_ms"] = Median(decoder_io);
    state.counters["ratio_decoder_io"] = Median(process) / Median(decoder_io);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

void BM_CompressProcess(benchmark::State& state) {
  Work& work = Work::Get();
  Measure(state, work.text, "-compress", work.packed, true);
  state.SetLabel("yardstick: compressor + read, write, flush, rename");
}

void BM_DecompressProcess(benchmark::State& state) {
  Work& work = Work::Get();
  Measure(state, work.packed, "-decompress", work.text, false);
  state.SetLabel("yardstick: read, write, flush, rename");
}

BENCHMARK(BM_CompressProcess)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressProcess)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
