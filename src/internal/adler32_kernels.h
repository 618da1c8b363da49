// Processor-specific Adler-32 kernels beside the portable loop in
// src/adler32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// Adler-32 over whole 32-byte blocks (blocks >= 1) with SSSE3; returns the
// reduced value, equal to the portable loop's.
uint32_t adler32_ssse3(uint32_t adler, const uint8_t *buf, size_t blocks);

}  // namespace ek
