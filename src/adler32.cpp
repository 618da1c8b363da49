// The Adler-32 checksum.

#include "ekutil/adler32.h"

#include "internal/kernels.h"

namespace {

constexpr uint32_t modulus = 65521;

uint32_t update(uint32_t adler, const uint8_t *buf, unsigned int len)
{
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    while (len > 0) {
        // Reduction waits while s2 < 2^31: s1 then stays far below 2^31 too,
        // and five more additions of each sum cannot overflow 32 bits.
        while (len > 4 && s2 < (1u << 31)) {
            s1 += buf[0];
            s2 += s1;
            s1 += buf[1];
            s2 += s1;
            s1 += buf[2];
            s2 += s1;
            s1 += buf[3];
            s2 += s1;
            buf += 4;
            len -= 4;
        }
        s1 += *buf++;
        s2 += s1;
        --len;
        s1 %= modulus;
        s2 %= modulus;
    }
    return (s2 << 16) | s1;
}

}  // namespace

extern "C" EK_API uint32_t ek_adler32_update(uint32_t adler, const uint8_t *buf, unsigned int len)
{
    // A kernel takes whole 32-byte blocks; the rest, and everything when
    // there is no kernel, goes through the portable loop.
    if (len >= 64) {
        if (const ek::Adler32Kernel kernel = ek::kernels().adler32.get()) {
            const unsigned int bulk = len & ~31u;
            adler = kernel(adler, buf, bulk / 32);
            buf += bulk;
            len -= bulk;
        }
    }
    return update(adler, buf, len);
}
