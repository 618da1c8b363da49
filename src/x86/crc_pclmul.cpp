// CRCs by folding with 128-bit carry-less multiplication (PCLMULQDQ and
// SSE4.1, and the same with the AVX encoding where AVX is present): eight
// blocks in flight, 1024 bits apart.

#include "x86/crc_kernels.h"

#define EK_CRC_TARGET __attribute__((target("pclmul,sse4.1")))
#include "x86/crc_clmul.h"

namespace ek {

EK_CRC_TARGET uint32_t crc_pclmul(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return crc_kernel<Blocks, 8>(folding, crc, buffer, length);
}

}  // namespace ek
