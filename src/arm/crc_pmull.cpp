// CRCs by folding with PMULL, the 64-bit carry-less multiplication of the
// Crypto Extensions: eight blocks in flight, 1024 bits apart. (GCC declares
// PMULL with the AES and SHA instructions, hence the target; none of those
// is used here.)

#include "arm/crc_kernels.h"

#define EK_CRC_TARGET __attribute__((target("+crypto")))
#include "arm/crc_pmull.h"

namespace ek {

EK_CRC_TARGET uint32_t crc_pmull(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return crc_kernel<PmullFinish>(folding, crc, buffer, length);
}

}  // namespace ek
