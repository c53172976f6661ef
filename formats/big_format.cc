#include "formats/big_format.h"

namespace vestrak {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out.append(to);
    start = hit + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace

int64_t AlignUp(int64_t n) {
  int64_t remainder = n % kBigAlignment;  // C++ gives the remainder n's sign
  return remainder == 0 ? n : n + kBigAlignment - remainder;
}

std::string EscapeName(std::string_view name) {
  std::string out = ReplaceAll(std::string(name), "/", "[slash]");
  out = ReplaceAll(std::move(out), "\\", "[backslash]");
  return ReplaceAll(std::move(out), ":", "[colon]");
}

std::string UnescapeName(std::string_view name) {
  std::string out = ReplaceAll(std::string(name), "[slash]", "/");
  out = ReplaceAll(std::move(out), "[backslash]", "\\");
  return ReplaceAll(std::move(out), "[colon]", ":");
}

}  // namespace vestrak
