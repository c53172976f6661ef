#include "formats/big_format.h"

#include "base/text_replace.h"

namespace vestrak {

int64_t AlignUp(int64_t n) {
  int64_t remainder = n % kBigAlignment;  // C++ gives the remainder n's sign
  return remainder == 0 ? n : n + kBigAlignment - remainder;
}

// Without a size limit ReplaceAll never refuses, so its result is always there.
std::string EscapeName(std::string_view name) {
  std::string out = *ReplaceAll(name, "/", "[slash]", kNoSizeLimit);
  out = *ReplaceAll(out, "\\", "[backslash]", kNoSizeLimit);
  return *ReplaceAll(out, ":", "[colon]", kNoSizeLimit);
}

std::string UnescapeName(std::string_view name) {
  std::string out = *ReplaceAll(name, "[slash]", "/", kNoSizeLimit);
  out = *ReplaceAll(out, "[backslash]", "\\", kNoSizeLimit);
  return *ReplaceAll(out, "[colon]", ":", kNoSizeLimit);
}

}  // namespace vestrak
