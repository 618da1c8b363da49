// x86 Adler-32 kernels beside the portable loop in src/adler32.cpp; each is
// an Adler32Kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// SSSE3.
uint32_t adler32_ssse3(uint32_t adler, const uint8_t *buf, size_t len);

// AVX2.
uint32_t adler32_avx2(uint32_t adler, const uint8_t *buf, size_t len);

// AVX-512 F, BW and VL.
uint32_t adler32_avx512(uint32_t adler, const uint8_t *buf, size_t len);

}  // namespace ek
