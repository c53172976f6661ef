#include "script/endif_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vestrak {

namespace {

bool HasEndif(const std::string& line) { return line.find("endif") != std::string::npos; }
bool HasIf(const std::string& line) { return line.find("if ") != std::string::npos; }

}  // namespace

size_t SkipToEndif(const std::vector<std::string>& lines, size_t start) {
  int64_t depth = -1;
  for (size_t i = start; i < lines.size(); ++i) {
    const bool has_endif = HasEndif(lines[i]);
    if (has_endif && depth <= 0) return i;
    if (HasIf(lines[i])) ++depth;
    if (has_endif) --depth;
  }
  return lines.size();
}

std::vector<bool> EndifFoundFrom(const std::vector<std::string>& lines) {
  // With level[j] the number of "if " lines minus "endif" lines before line j,
  // the scan from s reaches line j > s at depth -1 + level[j] - level[s], and stops
  // at the first endif line j >= s with level[j] <= level[s] + 1. Such a line
  // exists when the lowest level of the endif lines from s on is low enough.
  std::vector<int64_t> level(lines.size() + 1, 0);
  for (size_t j = 0; j < lines.size(); ++j) {
    level[j + 1] = level[j] + (HasIf(lines[j]) ? 1 : 0) - (HasEndif(lines[j]) ? 1 : 0);
  }
  std::vector<bool> found(lines.size());
  int64_t lowest_endif_level = std::numeric_limits<int64_t>::max();
  for (size_t s = lines.size(); s-- > 0;) {
    if (HasEndif(lines[s])) lowest_endif_level = std::min(lowest_endif_level, level[s]);
    found[s] = lowest_endif_level <= level[s] + 1;
  }
  return found;
}

}  // namespace vestrak
