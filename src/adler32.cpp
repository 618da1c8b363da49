// The Adler-32 checksum.

#include "ekutil/adler32.h"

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
    return update(adler, buf, len);
}
