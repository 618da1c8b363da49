# 32-bit Windows on x86 (ekutil-51.dll), with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
