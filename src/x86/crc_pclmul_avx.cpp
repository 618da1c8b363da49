// The PCLMULQDQ kernel compiled for AVX: the same folding, with three-operand
// instructions that spare the register copies of the older encoding.

#include "x86/crc_kernels.h"

#define EK_CRC_TARGET __attribute__((target("pclmul,avx")))
#include "x86/crc_clmul.h"

namespace ek {

EK_CRC_TARGET uint32_t crc_pclmul_avx(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return crc_kernel<Blocks, 8>(folding, crc, buffer, length);
}

}  // namespace ek
