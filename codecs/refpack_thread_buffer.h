// The codec's output buffers: whole compressed or decoded files are built in a
// leased buffer and written from there, so that the pages of a buffer this
// large are faulted in once per thread working at a time rather than once per
// file, and nothing is zero-filled first.
#ifndef VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_
#define VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_

#include "base/scratch_pool.h"
#include "platform/large_buffer.h"

namespace vestrak::refpack {

ScratchPool<platform::LargeBuffer>::Lease LeaseOutputBuffer();

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_
