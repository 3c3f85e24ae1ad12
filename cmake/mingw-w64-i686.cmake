# 32-bit Windows executables (see mingw-w64.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HOARDEX_MINGW_TRIPLET i686-w64-mingw32)
set(HOARDEX_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
