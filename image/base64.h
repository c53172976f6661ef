// Base64 (RFC 4648, the standard alphabet with '=' padding), for embedding
// binary data in text: the thumbnails of the texture gallery are data: URIs.
#ifndef VESTRAK_IMAGE_BASE64_H_
#define VESTRAK_IMAGE_BASE64_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vestrak {

std::string Base64Encode(const std::vector<uint8_t>& bytes);

}  // namespace vestrak

#endif  // VESTRAK_IMAGE_BASE64_H_
