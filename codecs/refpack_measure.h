// How much a compressed stream really produces, for telling a stream whose
// header declares the wrong size apart from one whose commands are damaged.
#ifndef VESTRAK_CODECS_REFPACK_MEASURE_H_
#define VESTRAK_CODECS_REFPACK_MEASURE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vestrak {

// Walks the commands of data (header included, see refpack_format.h) without
// writing anything and returns the number of bytes they produce, whatever the
// header declares: up to and including the end command's literals, or up to the
// end of the input when it ends exactly between two commands. Nothing when the
// data is not compressed, its header is cut short, a command or its literals run
// past the input, or a copy reaches before the first output byte.
std::optional<uint64_t> RefPackProducedSize(const uint8_t* data, size_t size);

// True exactly when RefPackDecompressInto would decode data (header included)
// without raising: every check of the decoder, made without writing the output,
// so that a stream is proved whole at the cost of walking its commands. What is
// produced, and why a stream fails, the decoder itself tells.
bool RefPackDecodesCleanly(const uint8_t* data, size_t size);

}  // namespace vestrak

#endif  // VESTRAK_CODECS_REFPACK_MEASURE_H_
