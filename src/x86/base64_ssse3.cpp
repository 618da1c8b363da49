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
    // Two units at a time, tested together, while both fit with room for
    // 16-byte stores.
    for (; length - i >= 32 && room - stored >= 28; i += 32, stored += 24) {
        const __m128i chars0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i chars1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16));
        const __m128i high0 = base64::high_nibbles(chars0), high1 = base64::high_nibbles(chars1);
        const __m128i invalid =
            _mm_or_si128(base64::invalid_chars(chars0, high0), base64::invalid_chars(chars1, high1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF)
            break;
        const __m128i bytes0 = base64::pack_groups(base64::char_values(chars0, high0));
        const __m128i bytes1 = base64::pack_groups(base64::char_values(chars1, high1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + stored), bytes0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + stored + 12), bytes1);
    }
    for (; length - i >= 16 && room - stored >= 12; i += 16, stored += 12)
        if (!base64::decode_unit16(out + stored, in + i, room - stored))
            break;
    return i;
}

}  // namespace ek
