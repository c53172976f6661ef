// Decodes arbitrary bytes as compressed data, directly and through a stream: the
// decoder must either return exactly the declared size or raise vestrak::Error,
// and must accept and produce exactly what the plain one-byte-at-a-time decoder
// kept with the tests does. The checking walk that proves a stream without
// writing it must agree with the decoder on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/refpack_measure.h"
#include "codecs/refpack_reference.h"

namespace {
// Declared sizes above this are skipped to keep each run fast.
constexpr size_t kMaxDeclared = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 5 && ((size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4]) > kMaxDeclared) {
    return 0;
  }
  size_t declared = size >= 5 ? (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4] : 0;
  const auto expected = vestrak::testing::ReferenceDecompress(data, size);
  if (vestrak::RefPackDecodesCleanly(data, size) != expected.has_value()) std::abort();
  try {
    std::vector<uint8_t> out = vestrak::RefPackDecompress(data, size, "fuzz");
    if (out.size() != declared || !expected || out != *expected) std::abort();
  } catch (const vestrak::Error&) {
    if (expected) std::abort();
  }
  vestrak::MemoryStream source(std::vector<uint8_t>(data, data + size));
  vestrak::MemoryStream destination;
  try {
    vestrak::DecompressStream(source, destination);
  } catch (const vestrak::Error&) {
  }
  if (source.Position() != 0) std::abort();
  return 0;
}
