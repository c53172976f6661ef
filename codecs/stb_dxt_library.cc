// The implementation of stb_dxt, the DXT block encoder, compiled once here.
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
