# The release build: a 32-bit vestrak.exe for Windows, linked statically so that
# it runs without any DLL beside it. Used by `make windows` (build-win32/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VESTRAK_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# The release carries no symbols.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -s")
