// x86 AES kernels beside the portable code in src/aes.cpp.
#pragma once

#include <cstdint>

#include "internal/kernels.h"

namespace ek {

// The AES instructions with SSE2 (the key schedule of every set below).
void aes_expand_key_aesni(uint8_t *round_keys, const uint8_t *key, int key_bits, bool decrypt);

// The AES instructions with SSE2 on one block a register; VAES on AVX2
// registers of two blocks; VAES on AVX-512 registers of four.
extern const AesKernels aes_aesni;
extern const AesKernels aes_vaes;
extern const AesKernels aes_vaes_avx512;

}  // namespace ek
