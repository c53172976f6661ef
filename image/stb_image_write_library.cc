// The implementation of stb_image_write, compiled once here: PNG files written
// to memory.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
