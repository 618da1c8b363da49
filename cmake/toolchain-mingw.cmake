# Shared part of the two Windows toolchain files: MinGW-w64 with POSIX
# threads, tests run under wine. EK_MINGW_TRIPLE names the compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${EK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${EK_MINGW_TRIPLE}-windres)
# Appended, so that a consumer can add the prefix it installed into.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${EK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program runs under wine in a prefix of its own inside the build tree,
# with wine's diagnostics silenced (they go to standard error, which the tests
# read).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
