// x86 AES kernels beside the portable one in src/aes.cpp.
#pragma once

#include <cstdint>

namespace ek {

// The AES instructions with SSE2; an AesKernel.
void aes_crypt_aesni(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src, int count,
                     uint8_t *iv, bool decrypt);

}  // namespace ek
