// Base64 with SSSE3, 16 characters at a time: byte shuffles spread the
// groups, multiplications move the 6-bit fields into bytes, and a 16-entry
// table by the class of each value turns values into characters; decoding
// tests every character against two tables by nibble, then reverses the
// steps.

#include "x86/base64_kernels.h"
#include "x86/base64_units.h"

namespace ek {

__attribute__((target("ssse3"))) size_t base64_encode_ssse3(char *out, const uint8_t *in, size_t length)
{
    size_t i = 0;
    // Each unit reads 16 bytes and encodes 12 of them.
    for (; length - i >= 16; i += 12, out += 16)
        base64::encode_unit16(out, in + i);
    return i;
}

__attribute__((target("ssse3"))) size_t base64_decode_ssse3(uint8_t *out, size_t room, const char *in,
                                                            size_t length)
{
    size_t i = 0, stored = 0;
    for (; length - i >= 16 && room - stored >= 12; i += 16, stored += 12)
        if (!base64::decode_unit16(out + stored, in + i, room - stored))
            break;
    return i;
}

}  // namespace ek
