#include "script/endif_scan.h"

#include <cstdint>

namespace vestrak {

size_t SkipToEndif(const std::vector<std::string>& lines, size_t start) {
  int64_t depth = -1;
  for (size_t i = start; i < lines.size(); ++i) {
    const bool has_endif = lines[i].find("endif") != std::string::npos;
    if (has_endif && depth <= 0) return i;
    if (lines[i].find("if ") != std::string::npos) ++depth;
    if (has_endif) --depth;
  }
  return lines.size();
}

}  // namespace vestrak
