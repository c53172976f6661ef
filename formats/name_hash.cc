#include "formats/name_hash.h"

#include <string_view>

namespace vestrak {

namespace {

// The games look these three files up by a short name while the archives keep
// them under the build machine's path.
constexpr std::string_view kLongNames[][2] = {
    {"C:/FIFA/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/FIFA/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/FIFA/pc/obj/compressed/script.bin", "data/cmn/be/script.bin"},
};

constexpr uint32_t kLowSeed = 0x47B8A2;

}  // namespace

uint64_t NameHash(std::string_view name) {
  for (const auto& pair : kLongNames) {
    if (name == pair[0]) {
      name = pair[1];
      break;
    }
  }
  uint32_t low = kLowSeed;
  for (char c : name) low = (low + static_cast<uint8_t>(c)) * 33u;

  uint32_t high = 226 + static_cast<uint32_t>(name.size() % 8) * 64;
  uint32_t weight = 97;
  for (size_t i = 1; i <= name.size(); ++i) {
    high += static_cast<uint8_t>(name[name.size() - i]) * weight;
    // The last two bytes both carry the weight 97; it grows from the third on.
    if (i > 1) weight = (weight + 32) % 256;
    high %= 256;
  }
  return (uint64_t{high} << 32) | low;
}

}  // namespace vestrak
