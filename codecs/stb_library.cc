// The implementations of the header-only image libraries, compiled once here:
// PNG reading (the PNG decoder only, so nothing else of stb_image is linked),
// PNG writing and the DXT block encoder.
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 65535
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
