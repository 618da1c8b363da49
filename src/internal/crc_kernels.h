// Processor-specific CRC kernels beside the portable table loop in
// src/crc.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// True when the processor executes the carry-less multiplication
// instruction (an identification bit the public flag word has no place for).
bool carryless_multiply_present();

// The reflected CRC-32 (polynomial 0xEDB88320 in its bit-reversed form)
// over length bytes, with the running value in the form ek_crc uses (no
// inversions). length must be at least 64 and a multiple of 16.
uint32_t crc32_le_carryless(uint32_t crc, const uint8_t *buffer, size_t length);

}  // namespace ek
