// Texture export of 1,000 generated FSH files (two 64x64 images each, the
// formats mixed: 32-, 24- and 16-bit, DXT1/3/5 with mipmaps, 8-bit with a
// palette) held in one BIG archive: decoding alone on one thread, against the
// whole export (decoding, PNG encoding, sidecars, files written) on one thread
// and on WorkerThreadCount() threads (VESTRAK_THREADS, else every core), and
// the same without writing (a dry run). Counter: items_per_second = images per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "base/thread_pool.h"
#include "bench/bench_file_system.h"
#include "engine/textures/texture_export.h"
#include "engine/textures/texture_source.h"
#include "image/fsh_images.h"
#include "image/fsh_pixels.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;

constexpr int kFshFiles = 1000;
constexpr int kImagesPerFsh = 2;
constexpr uint32_t kSide = 64;
constexpr uint8_t kFormats[] = {0x7D, 0x7F, 0x7E, 0x78, 0x6D, 0x60, 0x61, 0x62, 0x7B};

// A smooth picture with some grain, different per seed.
RgbaImage Picture(uint32_t seed) {
  RgbaImage image{kSide, kSide, {}};
  uint32_t noise = seed * 2654435761u + 1;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      noise = noise * 1664525u + 1013904223u;
      image.pixels.insert(image.pixels.end(), {uint8_t(x * 4 + seed), uint8_t(y * 4),
                                               uint8_t((x + y) * 2 + (noise >> 28)),
                                               uint8_t(255 - (noise >> 30) * 20)});
    }
  }
  return image;
}

// The blocks of one image: its pixel block (with mipmaps for DXT) and, for the
// 8-bit format, its palette.
std::vector<std::vector<uint8_t>> ImageBlocks(uint8_t format, uint32_t seed) {
  RgbaImage picture = Picture(seed);
  FshPalette palette;
  if (IsFshIndexedFormat(format)) palette = QuantizePalette(picture, 256);
  const unsigned mipmaps = IsFshDxtFormat(format) ? 3 : 0;
  std::vector<uint8_t> block(16, 0);
  block[0] = format;
  StoreLittleEndian32(&block[4], kSide | (kSide << 16));
  block[15] = static_cast<uint8_t>(mipmaps << 4);
  for (unsigned level = 0; level <= mipmaps; ++level) {
    const std::vector<uint8_t> pixels = EncodeFshPixels(format, picture, &palette);
    block.insert(block.end(), pixels.begin(), pixels.end());
    picture = HalveImage(picture);
  }
  if (!IsFshIndexedFormat(format)) return {block};
  std::vector<uint8_t> palette_block(16, 0);
  palette_block[0] = 0x2A;
  palette_block[4] = 0, palette_block[5] = 1;  // 256 entries
  const std::vector<uint8_t> entries = EncodeFshPalette(0x2A, palette);
  palette_block.insert(palette_block.end(), entries.begin(), entries.end());
  return {block, palette_block};
}

std::vector<uint8_t> FshFile(int number) {
  std::vector<uint8_t> out(16 + 8 * kImagesPerFsh, 0);
  std::memcpy(out.data(), "SHPI", 4);
  StoreLittleEndian32(&out[8], kImagesPerFsh);
  std::memcpy(&out[12], "G264", 4);
  for (int i = 0; i < kImagesPerFsh; ++i) {
    const uint8_t format = kFormats[(number * kImagesPerFsh + i) % std::size(kFormats)];
    std::memcpy(&out[16 + 8 * i], ("im" + std::to_string(10 + i)).data(), 4);
    StoreLittleEndian32(&out[20 + 8 * i], static_cast<uint32_t>(out.size()));
    const auto blocks = ImageBlocks(format, static_cast<uint32_t>(number * 7 + i));
    for (size_t b = 0; b < blocks.size(); ++b) {
      const size_t start = out.size();
      out.insert(out.end(), blocks[b].begin(), blocks[b].end());
      if (b + 1 < blocks.size()) StoreLittleEndian32(&out[start], format | (blocks[b].size() << 8));
    }
  }
  StoreLittleEndian32(&out[4], static_cast<uint32_t>(out.size()));
  return out;
}

class World {
 public:
  static World& Get() {
    static World world;
    return world;
  }
  bench::TempFolder root{"vestrak-texture-bench-"};
  std::string big;

 private:
  World() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (int i = 0; i < kFshFiles; ++i)
      entries.emplace_back("data/kits/kit" + std::to_string(i) + ".fsh", FshFile(i));
    bench::WriteArchive(root.path(), 0, std::move(entries));
    big = bench::ArchivePath(root.path(), 0);
  }
};

void BM_DecodeOnly(benchmark::State& state) {
  World& world = World::Get();
  size_t images = 0;
  for (auto _ : state) {
    ForEachFsh(world.big, "", [&](FshSource&& source) {
      for (const FshImageView& view : DecodeFshImages(source.bytes)) {
        benchmark::DoNotOptimize(view.image);
        ++images;
      }
    });
  }
  state.SetItemsProcessed(static_cast<int64_t>(images));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: WorkerThreadCount() threads. The dry run decodes, encodes the PNG
// files and sidecars and writes nothing: the part that runs on every thread.
void RunExport(benchmark::State& state, bool dry_run) {
  World& world = World::Get();
  TextureExportOptions options;
  options.dry_run = dry_run;
  options.threads =
      state.range(0) == 0 ? WorkerThreadCount() : static_cast<unsigned>(state.range(0));
  state.SetLabel(std::to_string(options.threads) + " threads");
  const fs::path out = world.root.path() / "out";
  size_t images = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    images += ExportTextures(world.big, out.string() + "/", options, nullptr).images;
  }
  state.SetItemsProcessed(static_cast<int64_t>(images));
}
void BM_Export(benchmark::State& state) { RunExport(state, false); }
void BM_ExportDryRun(benchmark::State& state) { RunExport(state, true); }
BENCHMARK(BM_Export)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportDryRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vestrak
