// ARM SHA compression functions beside the portable ones in src/sha.cpp;
// each is a ShaKernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// The SHA-1 instructions of the ARMv8 Crypto Extensions.
void sha1_transform_armv8(uint32_t *state, const uint8_t *blocks, size_t count);

// The SHA-256 instructions of the ARMv8 Crypto Extensions.
void sha256_transform_armv8(uint32_t *state, const uint8_t *blocks, size_t count);

}  // namespace ek
