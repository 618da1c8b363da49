// ARM Adler-32 kernels beside the portable loop in src/adler32.cpp; each is
// an Adler32Kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// Advanced SIMD, 64 bytes a step.
uint32_t adler32_neon(uint32_t adler, const uint8_t *buf, size_t len);

}  // namespace ek
