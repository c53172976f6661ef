// The codec's output buffer of the calling thread: whole compressed or decoded
// files are built there and written from there, so that the pages of a buffer
// this large are faulted in once per thread rather than once per file, and
// nothing is zero-filled first. One user at a time: a caller is done with it
// before it calls anything else of the codec.
#ifndef VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_
#define VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_

#include "platform/large_buffer.h"

namespace vestrak::refpack {

platform::LargeBuffer& ThreadOutputBuffer();

}  // namespace vestrak::refpack

#endif  // VESTRAK_CODECS_REFPACK_THREAD_BUFFER_H_
