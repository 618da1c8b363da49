// x86 CRC kernels beside the portable table loop in src/crc.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// PCLMULQDQ and SSE4.1; a Crc32Kernel.
uint32_t crc32_le_carryless(uint32_t crc, const uint8_t *buffer, size_t length);

}  // namespace ek
