# 64-bit Windows executables (see mingw-w64.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HOARDEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(HOARDEX_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
