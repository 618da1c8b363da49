// x86 CRC kernels beside the portable table loop in src/crc.cpp; each is a
// CrcKernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal/crc_folding.h"

namespace ek {

// PCLMULQDQ and SSE4.1.
uint32_t crc_pclmul(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

// PCLMULQDQ and AVX.
uint32_t crc_pclmul_avx(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

// VPCLMULQDQ with AVX2 (and PCLMULQDQ).
uint32_t crc_vpclmul_avx2(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

// VPCLMULQDQ with AVX-512 F, BW and VL (and PCLMULQDQ).
uint32_t crc_vpclmul_avx512(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);

}  // namespace ek
