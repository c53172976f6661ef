// Compresses arbitrary bytes and decodes them back: the result must be the input,
// and the compressed size must stay within the worst case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/refpack.h"
#include "codecs/refpack_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> packed = vestrak::RefPackCompress(data, size);
  if (packed.size() > vestrak::refpack::MaxCompressedSize(size)) std::abort();
  std::vector<uint8_t> unpacked = vestrak::RefPackDecompress(packed.data(), packed.size(), "fuzz");
  if (unpacked.size() != size || (size > 0 && std::memcmp(unpacked.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
