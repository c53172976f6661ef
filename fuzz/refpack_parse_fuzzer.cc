// Checks the tuned compressor against the plain transcription of its parse on
// inputs grown from the fuzz data: a small alphabet that shifts now and then,
// repeats of earlier stretches, up to 256 KiB. That makes pairs turn hot, outlive
// the window and outnumber the index's rings, where the tuned search could drift
// from the plain one. Any difference in the output aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/refpack.h"
#include "codecs/refpack_reference.h"

namespace {

std::vector<uint8_t> Grow(const uint8_t* data, size_t size) {
  const size_t length = (size_t{data[0]} % 16 + 1) * 16384;
  const size_t alphabet = size_t{data[1]} % 48 + 1;
  const size_t phase = (size_t{data[2]} + 1) * 1024;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t k = 0; k < size; ++k) state = (state ^ data[k]) * 0x100000001B3ull;
  auto next = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::vector<uint8_t> out(data, data + size);  // the raw bytes first
  out.reserve(length + 64);
  while (out.size() < length) {
    if (out.size() > 64 && next() % 16 == 0) {
      const size_t back = 1 + next() % std::min<size_t>(out.size() - 1, 200000);
      const size_t count = 3 + next() % 60;
      for (size_t n = 0; n < count; ++n) out.push_back(out[out.size() - back]);
      continue;
    }
    const size_t shift = (out.size() / phase) * 37;
    out.push_back(static_cast<uint8_t>(data[3 + (next() % alphabet) % (size - 3)] + shift));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  const std::vector<uint8_t> input = Grow(data, size);
  if (vestrak::RefPackCompress(input.data(), input.size()) !=
      vestrak::testing::ReferenceCompress(input)) {
    std::abort();
  }
  return 0;
}
