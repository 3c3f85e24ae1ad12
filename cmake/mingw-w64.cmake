# Cross-compiling for Windows with the mingw-w64 toolchain (posix thread
# model, so std::thread and friends work). Included by the two per-bitness
# toolchain files, which set HOARDEX_MINGW_TRIPLET first:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

find_program(HOARDEX_MINGW_CXX NAMES ${HOARDEX_MINGW_TRIPLET}-g++-posix ${HOARDEX_MINGW_TRIPLET}-g++ REQUIRED)
find_program(HOARDEX_MINGW_CC NAMES ${HOARDEX_MINGW_TRIPLET}-gcc-posix ${HOARDEX_MINGW_TRIPLET}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${HOARDEX_MINGW_CXX})
set(CMAKE_C_COMPILER ${HOARDEX_MINGW_CC})
set(CMAKE_RC_COMPILER ${HOARDEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HOARDEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit file offsets on both bitnesses (off_t, fseeko and ftello).
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# Self-contained executables: no libgcc, libstdc++ or winpthread DLLs to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run through Wine when it can run this bitness; test discovery waits
# until the tests are run, so building never needs Wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(HOARDEX_WINE NAMES ${HOARDEX_WINE_NAMES} PATHS /usr/lib/wine)
  if(HOARDEX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HOARDEX_WINE})
  endif()
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
