// x86 SHA compression functions beside the portable ones in src/sha.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// The SHA instructions with SSSE3 and SSE4.1; ShaKernels.
void sha1_transform_shani(uint32_t *state, const uint8_t *blocks, size_t count);
void sha256_transform_shani(uint32_t *state, const uint8_t *blocks, size_t count);

}  // namespace ek
