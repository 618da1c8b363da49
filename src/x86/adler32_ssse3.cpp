// Adler-32 on vectors of 16 bytes with SSSE3: byte sums by sums of absolute
// differences against zero, weighted sums by multiply-add.

#include "x86/adler32_kernels.h"

#define EK_ADLER_TARGET __attribute__((target("ssse3")))
#include "x86/adler32_vector.h"

namespace ek {

EK_ADLER_TARGET uint32_t adler32_ssse3(uint32_t adler, const uint8_t *buf, size_t len)
{
    return adler32_any<Xmm>(adler, buf, len);
}

}  // namespace ek
