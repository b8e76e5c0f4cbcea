# Cross-build for 32-bit Windows with Debian's mingw-w64, run through wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# The posix-thread variant of the compilers is used: GoogleTest needs
# std::mutex, which the win32-thread variant of GCC 12's libstdc++ lacks.
# Everything is linked statically (libgcc, libstdc++, winpthread), so the
# DLL and every program run with nothing beside them but Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VORNFILM_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VORNFILM_MINGW_TRIPLE}-gcc-posix ${VORNFILM_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VORNFILM_MINGW_TRIPLE}-g++-posix ${VORNFILM_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORNFILM_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${VORNFILM_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VORNFILM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles stay doubles: x87 registers would keep 80 bits between steps, and
# the rate, pitch and resolution rules truncate double results.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest runs each test program through wine; the caller provides WINEPREFIX.
find_program(VORNFILM_WINE NAMES wine)
if(VORNFILM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNFILM_WINE})
endif()
