#include "codecs/refpack_thread_buffer.h"

namespace vestrak::refpack {

platform::LargeBuffer& ThreadOutputBuffer() {
  thread_local platform::LargeBuffer buffer;
  return buffer;
}

}  // namespace vestrak::refpack
