/*
 * Turns byte counts into readable sizes in powers of 1024 with one decimal, and turns integers
 * into digit groups of three separated by commas.
 */
#include "driver/byte_units.h"

#include <array>
#include <cstdio>

namespace vestrak {

std::string HumanBytes(uint64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
  // Counts below 1024 are exact and have no decimal, so 999 gives "999 B".
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Rounded to one decimal, 1023.96 KiB would read "1024.0 KiB": move on at 1023.95.
  while (value >= 1023.95 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count is a multiple of three: for 1234567
    // (seven digits) that happens at i=1 (6 left) and i=4 (3 left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace vestrak
