// Reads the hash texts of arbitrary data as an FSH file and stamps new ones: no
// crash, the stream position is restored, and stamping never grows the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "image/texture_hash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  vestrak::MemoryStream stream(std::vector<uint8_t>(data, data + size));
  stream.Seek(size % 3 == 0 ? 0 : size % 3);
  const uint64_t start = stream.Position();
  vestrak::FshTexture texture;
  try {
    texture.ReadHashes(stream);
  } catch (const vestrak::Error&) {
    if (stream.Position() != start) std::abort();
    return 0;
  }
  if (stream.Position() != start) std::abort();
  texture.StampHash("0x0badf00d");
  texture.StampHash("a much longer hash text, with a comma");
  if (stream.Size() != size) std::abort();
  return 0;
}
