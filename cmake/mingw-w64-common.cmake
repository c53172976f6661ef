# Shared by the MinGW-w64 toolchain files; they set VESTRAK_MINGW_TRIPLET first.
#
# The compilers with the posix thread model are preferred: they give the full
# C++ thread library, and the static link below takes its run-time along.
foreach(variant posix "")
  set(suffix "")
  if(variant)
    set(suffix "-${variant}")
  endif()
  find_program(VESTRAK_MINGW_CXX_${variant}_ ${VESTRAK_MINGW_TRIPLET}-g++${suffix})
  find_program(VESTRAK_MINGW_CC_${variant}_ ${VESTRAK_MINGW_TRIPLET}-gcc${suffix})
  if(VESTRAK_MINGW_CXX_${variant}_ AND VESTRAK_MINGW_CC_${variant}_ AND NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER ${VESTRAK_MINGW_CXX_${variant}_})
    set(CMAKE_C_COMPILER ${VESTRAK_MINGW_CC_${variant}_})
  endif()
endforeach()
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "${VESTRAK_MINGW_TRIPLET}-g++ not found; install mingw-w64")
endif()
find_program(CMAKE_RC_COMPILER ${VESTRAK_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VESTRAK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's run-time beside the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
