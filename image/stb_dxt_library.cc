// The implementation of stb_dxt, the DXT block encoder, compiled once here. The
// header uses memcpy without including its declaration.
#include <string.h>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
