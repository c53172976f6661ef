// Codec throughput in bytes of uncompressed data per second, next to memcpy of the
// same buffer and a plain compressor making the same output, in the same run.
// Inputs: English-like text, game-like binary data, random bytes and long runs of
// one byte, 2 MiB and 16 MiB; and, where the sample corpus is beside the project,
// real game files: the content of its compressed streams (textures, track and car
// data), one after another, about 7 MB.
//
// Google Benchmark prints bytes_per_second with binary prefixes (M/s = 2^20 bytes
// a second); decimal_rate is the same rate with decimal ones (M/s = 10^6 bytes).
//
//   build-bench/refpack_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "base/error.h"
#include "bench/refpack_plain_compressor.h"
#include "bench/refpack_test_data.h"
#include "codecs/refpack.h"
#include "codecs/refpack_measure.h"
#include "platform/file.h"

namespace {

using vestrak::testdata::EnglishText;
using vestrak::testdata::GameData;
using vestrak::testdata::LongRuns;
using vestrak::testdata::RandomBytes;

enum Kind { kText, kGame, kRandom, kRuns, kGameFiles };

// The decompressed corpus streams in name order; empty without the corpus.
std::vector<uint8_t> GameFiles() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(VESTRAK_CORPUS_DIR) / "refpack";
  std::vector<fs::path> paths;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<uint8_t> all;
  for (const auto& path : paths) {
    try {
      using vestrak::platform::File;
      const std::vector<uint8_t> packed =
          File::Open(path.string(), vestrak::platform::OpenMode::kRead)->ReadAll();
      const std::vector<uint8_t> content =
          vestrak::RefPackDecompress(packed.data(), packed.size(), path.string());
      all.insert(all.end(), content.begin(), content.end());
    } catch (const vestrak::Error&) {
      // A file that cannot be read or holds no stream: left out.
    }
  }
  all.resize(std::min(all.size(), vestrak::kMaxRefPackInput));
  return all;
}

const std::vector<uint8_t>& Input(int kind, size_t size) {
  static std::map<std::pair<int, size_t>, std::vector<uint8_t>> cache;
  auto& data = cache[{kind, size}];
  if (data.empty()) {
    switch (kind) {
      case kText:
        data = EnglishText(size);
        break;
      case kGame:
        data = GameData(size);
        break;
      case kRandom:
        data = RandomBytes(size);
        break;
      case kRuns:
        data = LongRuns(size);
        break;
      default:
        data = GameFiles();
        break;
    }
  }
  return data;
}

const char* KindName(int kind) {
  static const char* const kNames[] = {"text", "game", "random", "runs", "game files"};
  return kNames[kind];
}

void SetRates(benchmark::State& state, size_t input_size) {
  const auto bytes = static_cast<int64_t>(state.iterations() * input_size);
  state.SetBytesProcessed(bytes);
  state.counters["decimal_rate"] = benchmark::Counter(
      static_cast<double>(bytes), benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

size_t InputSize(int64_t mib) {
  // The largest input the format takes is one byte short of 16 MiB.
  return std::min<size_t>(static_cast<size_t>(mib) << 20, vestrak::kMaxRefPackInput);
}

void BM_Compress(benchmark::State& state) {
  const auto& input = Input(static_cast<int>(state.range(0)), InputSize(state.range(1)));
  size_t packed = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = vestrak::RefPackCompress(input.data(), input.size());
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
  SetRates(state, input.size());
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
}

// The same parse written plainly (bench/refpack_plain_compressor.h).
void BM_PlainCompress(benchmark::State& state) {
  const auto& input = Input(static_cast<int>(state.range(0)), InputSize(state.range(1)));
  if (vestrak::bench::PlainRefPackCompress(input.data(), input.size()) !=
      vestrak::RefPackCompress(input.data(), input.size())) {
    state.SkipWithError("the plain compressor's output differs");
    return;
  }
  for (auto _ : state) {
    std::vector<uint8_t> out = vestrak::bench::PlainRefPackCompress(input.data(), input.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
  SetRates(state, input.size());
}

void BM_Decompress(benchmark::State& state) {
  const auto& input = Input(static_cast<int>(state.range(0)), InputSize(state.range(1)));
  const std::vector<uint8_t> packed = vestrak::RefPackCompress(input.data(), input.size());
  for (auto _ : state) {
    // As DecompressFile does: a fresh buffer that the decoder fills.
    const size_t size = vestrak::RefPackDeclaredSize(packed.data(), packed.size(), "bench");
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    vestrak::RefPackDecompressInto(packed.data(), packed.size(), "bench", out.get());
    benchmark::DoNotOptimize(out.get());
  }
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
  SetRates(state, input.size());
}

// The check that --verify makes of a stream holding no texture: every rule of
// the decoder, without writing the output.
void BM_CheckDecodes(benchmark::State& state) {
  const auto& input = Input(static_cast<int>(state.range(0)), InputSize(state.range(1)));
  const std::vector<uint8_t> packed = vestrak::RefPackCompress(input.data(), input.size());
  for (auto _ : state) {
    if (!vestrak::RefPackDecodesCleanly(packed.data(), packed.size())) {
      state.SkipWithError("a stream the encoder wrote fails the check");
      return;
    }
  }
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
  SetRates(state, input.size());
}

// The yardstick: a plain copy into a buffer allocated once.
void BM_Memcpy(benchmark::State& state) {
  const auto& input = Input(static_cast<int>(state.range(0)), InputSize(state.range(1)));
  std::vector<uint8_t> out(input.size());
  for (auto _ : state) {
    std::memcpy(out.data(), input.data(), input.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
  SetRates(state, input.size());
}

void Inputs(benchmark::internal::Benchmark* b) {
  for (int kind : {kText, kGame, kRandom, kRuns}) {
    for (int mib : {2, 16}) b->Args({kind, mib});
  }
  if (!Input(kGameFiles, 0).empty()) b->Args({kGameFiles, 0});  // the size is the files'
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Compress)->Apply(Inputs);
BENCHMARK(BM_PlainCompress)->Apply(Inputs);
BENCHMARK(BM_Decompress)->Apply(Inputs);
BENCHMARK(BM_CheckDecodes)->Apply(Inputs);
BENCHMARK(BM_Memcpy)->Apply(Inputs);

}  // namespace
