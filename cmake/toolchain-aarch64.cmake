# 64-bit ARM Linux, run under qemu-user on a processor model with every
# optional instruction set (CRC32, PMULL, AES, SHA), so each kernel runs.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EK_LINUX_TRIPLE aarch64-linux-gnu)
set(EK_QEMU qemu-aarch64)
set(EK_QEMU_CPU max)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-qemu.cmake)
