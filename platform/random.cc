// The run's pseudo-random generator, the same on every platform: only its seed
// comes from the clock.
#include <chrono>
#include <random>

#include "platform/system.h"

namespace vestrak::platform {

namespace {

uint32_t ClockSeed() {
  auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  auto fine = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(wall) * 1000003u ^ static_cast<uint32_t>(wall >> 32) ^
         static_cast<uint32_t>(fine);
}

std::mt19937& Generator() {
  static std::mt19937 generator(ClockSeed());
  return generator;
}

}  // namespace

void SeedRandomFromClock() { Generator().seed(ClockSeed()); }

uint32_t Random32() { return static_cast<uint32_t>(Generator()()); }

int32_t RandomBelow(int32_t limit) {
  if (limit <= 1) return 0;
  // Rejection keeps every value equally likely: draws below threshold would
  // favour the low residues.
  uint32_t range = static_cast<uint32_t>(limit);
  uint32_t threshold = (0u - range) % range;
  for (;;) {
    uint32_t value = Random32();
    if (value >= threshold) return static_cast<int32_t>(value % range);
  }
}

}  // namespace vestrak::platform
