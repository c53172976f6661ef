// Plain, slow transcriptions of the format: the compressor's greedy parse with
// byte-by-byte comparison and no shortcuts, which the tuned compressor must match
// byte for byte, and a decoder that takes one byte at a time, which the tuned
// decoder must match in what it accepts and what it produces.
#ifndef VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_
#define VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vestrak::testing {

std::vector<uint8_t> ReferenceCompress(const std::vector<uint8_t>& input);

// The decoded data, or nothing where the decoder must refuse the stream.
std::optional<std::vector<uint8_t>> ReferenceDecompress(const uint8_t* data, size_t size);

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_
