# Windows x86 (32-bit) with MinGW-w64 (posix thread model).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TSHA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
