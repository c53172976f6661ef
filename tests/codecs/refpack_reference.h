// A plain, slow transcription of the compressor's greedy parse: byte-by-byte
// comparison, no shortcuts. The tuned compressor must produce exactly its output.
#ifndef VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_
#define VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vestrak::testing {

std::vector<uint8_t> ReferenceCompress(const std::vector<uint8_t>& input);

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CODECS_REFPACK_REFERENCE_H_
