# 64-bit Windows on x86-64, with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(EK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
