# Shared part of the toolchain files for Linux targets that this machine
# cannot execute: Debian's cross compiler for EK_LINUX_TRIPLE, its runtime
# in /usr/EK_LINUX_TRIPLE, and every program of the build run by qemu-user
# (EK_QEMU, with EK_QEMU_CPU) against that runtime.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EK_LINUX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EK_LINUX_TRIPLE}-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${EK_LINUX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${EK_QEMU} -cpu ${EK_QEMU_CPU} -L /usr/${EK_LINUX_TRIPLE})
