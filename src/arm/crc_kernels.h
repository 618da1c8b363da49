// ARM CRC kernels beside the portable table loop in src/crc.cpp; each is a
// CrcKernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal/crc_folding.h"

namespace ek {

// PMULL (the Crypto Extensions' 64-bit polynomial multiplication).
uint32_t crc_pmull(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

// PMULL, with the CRC32 instructions for the reflected CRC-32 and CRC-32C.
uint32_t crc_pmull_crc32(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

}  // namespace ek
