// x86 Adler-32 kernels beside the portable loop in src/adler32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// SSSE3; an Adler32Kernel.
uint32_t adler32_ssse3(uint32_t adler, const uint8_t *buf, size_t blocks);

}  // namespace ek
