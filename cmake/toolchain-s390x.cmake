# 64-bit IBM Z Linux: the big-endian target, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(EK_LINUX_TRIPLE s390x-linux-gnu)
set(EK_QEMU qemu-s390x)
set(EK_QEMU_CPU max)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-qemu.cmake)
