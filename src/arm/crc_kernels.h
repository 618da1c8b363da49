// ARM CRC kernels beside the portable table loop in src/crc.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// The CRC32 instructions (ARMv8 CRC extension); a Crc32Kernel.
uint32_t crc32_le_armv8(uint32_t crc, const uint8_t *buffer, size_t length);

}  // namespace ek
