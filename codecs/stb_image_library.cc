// The implementation of stb_image, compiled once here: the PNG decoder only, so
// nothing else of it is linked, reading from memory, at most 65,535 pixels a side.
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 65535
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
