/*
 * Leases output buffers from one pool that every caller shares, built on first use.
 */
#include "codecs/refpack_thread_buffer.h"

namespace vestrak::refpack {

ScratchPool<platform::LargeBuffer>::Lease LeaseOutputBuffer() {
  static ScratchPool<platform::LargeBuffer> buffers;
  return buffers.Acquire();
}

}  // namespace vestrak::refpack
