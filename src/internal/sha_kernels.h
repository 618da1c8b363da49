// Processor-specific SHA compression functions beside the portable ones in
// src/sha.cpp. Each takes the chaining words and one 64-byte block, like the
// context's transform pointer.
#pragma once

#include <cstdint>

namespace ek {

// True when the processor executes the SHA instructions (an identification
// bit the public flag word has no place for).
bool sha_instructions_present();

// The 64 SHA-256 round constants.
const uint32_t *sha256_round_constants();

void sha1_transform_shani(uint32_t *state, const uint8_t *block);
void sha256_transform_shani(uint32_t *state, const uint8_t *block);

}  // namespace ek
