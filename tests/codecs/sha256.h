// A small SHA-256 for checking decoded corpus files against their listed digests.
#ifndef VESTRAK_TESTS_CODECS_SHA256_H_
#define VESTRAK_TESTS_CODECS_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vestrak::testing {

// The digest of data as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const uint8_t* data, size_t size);

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CODECS_SHA256_H_
