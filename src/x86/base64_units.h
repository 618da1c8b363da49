// The 16-byte units of the Base64 kernels: 12 bytes to 16 characters and
// back, with SSSE3. The AVX2 kernels finish their tails with them.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/base64_tables.h"

namespace ek::base64 {

#define EK_BASE64_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

EK_BASE64_SSSE3 __m128i load_table(const std::array<uint8_t, 16> &table)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.data()));
}

EK_BASE64_SSSE3 __m128i load_table(const std::array<int8_t, 16> &table)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.data()));
}

// Spreads each 3-byte group a b c of the low 12 bytes over the 4-byte slot
// b a c b, whose two 16-bit halves then hold the four 6-bit fields of the
// group at bit offsets 10 and 4 (low half) and 6 and 0 (high half).
EK_BASE64_SSSE3 __m128i spread_groups(__m128i bytes)
{
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
}

// The 6-bit fields of spread groups, one per byte in text order: the fields
// at offsets 10 and 6 moved down by a high multiplication, those at 4 and 0
// moved up into the odd bytes by a low one.
EK_BASE64_SSSE3 __m128i group_fields(__m128i spread)
{
    const __m128i down = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i up = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    return _mm_or_si128(down, up);
}

// The characters of 6-bit values: each value plus the offset of its class.
EK_BASE64_SSSE3 __m128i field_chars(__m128i values)
{
    __m128i classes = _mm_subs_epu8(values, _mm_set1_epi8(51));
    const __m128i letters = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
    classes = _mm_or_si128(classes, _mm_and_si128(letters, _mm_set1_epi8(13)));
    return _mm_add_epi8(values, _mm_shuffle_epi8(load_table(char_offsets), classes));
}

// Encodes the 12 bytes at in (16 readable) into 16 characters at out.
EK_BASE64_SSSE3 void encode_unit16(char *out, const uint8_t *in)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), field_chars(group_fields(spread_groups(bytes))));
}

// The high nibble of each byte.
EK_BASE64_SSSE3 __m128i high_nibbles(__m128i chars)
{
    return _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0F));
}

// Non-zero in the bytes that are not alphabet characters.
EK_BASE64_SSSE3 __m128i invalid_chars(__m128i chars, __m128i high)
{
    const __m128i low = _mm_and_si128(chars, _mm_set1_epi8(0x0F));
    return _mm_and_si128(_mm_shuffle_epi8(load_table(nibble_classes.by_low), low),
                         _mm_shuffle_epi8(load_table(nibble_classes.by_high), high));
}

// The values of alphabet characters.
EK_BASE64_SSSE3 __m128i char_values(__m128i chars, __m128i high)
{
    const __m128i index = _mm_add_epi8(high, _mm_cmpeq_epi8(chars, _mm_set1_epi8('/')));
    return _mm_add_epi8(chars, _mm_shuffle_epi8(load_table(value_offsets), index));
}

// The 24 bits of each group of four values, most significant byte first, in
// the low 12 bytes.
EK_BASE64_SSSE3 __m128i pack_groups(__m128i values)
{
    // Pairs v0 v1 to v0 * 64 + v1, then pairs of those to p0 * 4096 + p1.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// Stores the low 12 bytes of v, as one 16-byte store where room allows.
EK_BASE64_SSSE3 void store12(uint8_t *out, __m128i v, size_t room)
{
    if (room >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), v);
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(out + 8, &last, 4);
    }
}

// Decodes the 16 characters at in into 12 bytes at out (room >= 12); false,
// with nothing stored, when one of them is not an alphabet character.
EK_BASE64_SSSE3 bool decode_unit16(uint8_t *out, const char *in, size_t room)
{
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i high = high_nibbles(chars);
    const __m128i invalid = invalid_chars(chars, high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF)
        return false;
    store12(out, pack_groups(char_values(chars, high)), room);
    return true;
}

#undef EK_BASE64_SSSE3

}  // namespace ek::base64
