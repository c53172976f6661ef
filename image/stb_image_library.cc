// The implementation of stb_image, compiled once here: the PNG decoder only, so
// nothing else of it is linked, reading from memory, at most 65,535 pixels a side,
// allocating through stb_image_allocator.h so that a decoding can be held to a limit.
#include "image/stb_image_allocator.h"

#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 65535
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_MALLOC(size) vestrak::StbImageMalloc(size)
#define STBI_REALLOC_SIZED(data, old_size, new_size) \
  vestrak::StbImageRealloc(data, old_size, new_size)
#define STBI_FREE(data) vestrak::StbImageFree(data)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
