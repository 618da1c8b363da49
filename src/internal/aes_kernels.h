// Processor-specific AES kernels beside the portable one in src/aes.cpp.
#pragma once

#include <cstdint>

namespace ek {

// True when the processor executes the AES instructions (an identification
// bit the public flag word has no place for).
bool aes_instructions_present();

// ECB or CBC (iv non-null) over count blocks with the context's round keys:
// rounds + 1 contiguous 16-byte blocks applied from index rounds down to 0,
// in the form for the direction decrypt selects. Same contract as
// ek_aes_crypt.
void aes_crypt_aesni(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src, int count,
                     uint8_t *iv, bool decrypt);

}  // namespace ek
