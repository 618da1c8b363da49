// Base64 with AVX2, 32 characters at a time: the 16-byte units of the SSSE3
// kernel in both lanes of a 256-bit register, and those units themselves for
// the tail.

#include "x86/base64_kernels.h"
#include "x86/base64_units.h"

namespace ek {

namespace {

#define EK_BASE64_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The same 16-byte table in both lanes.
template <typename Table>
EK_BASE64_AVX2 __m256i broadcast(const Table &table)
{
    return _mm256_broadcastsi128_si256(base64::load_table(table));
}

// As the 16-byte steps of base64_units.h, lane by lane.

EK_BASE64_AVX2 __m256i spread_groups(__m256i bytes)
{
    const __m128i order = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    return _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(order));
}

EK_BASE64_AVX2 __m256i group_fields(__m256i spread)
{
    const __m256i down =
        _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    const __m256i up =
        _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(down, up);
}

EK_BASE64_AVX2 __m256i field_chars(__m256i values)
{
    __m256i classes = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    const __m256i letters = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
    classes = _mm256_or_si256(classes, _mm256_and_si256(letters, _mm256_set1_epi8(13)));
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(broadcast(base64::char_offsets), classes));
}

EK_BASE64_AVX2 __m256i high_nibbles(__m256i chars)
{
    return _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0F));
}

EK_BASE64_AVX2 __m256i invalid_chars(__m256i chars, __m256i high)
{
    const __m256i low = _mm256_and_si256(chars, _mm256_set1_epi8(0x0F));
    return _mm256_and_si256(_mm256_shuffle_epi8(broadcast(base64::nibble_classes.by_low), low),
                            _mm256_shuffle_epi8(broadcast(base64::nibble_classes.by_high), high));
}

EK_BASE64_AVX2 __m256i char_values(__m256i chars, __m256i high)
{
    const __m256i index = _mm256_add_epi8(high, _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('/')));
    return _mm256_add_epi8(chars, _mm256_shuffle_epi8(broadcast(base64::value_offsets), index));
}

// The 24 bytes of the eight groups, in the low 24 bytes.
EK_BASE64_AVX2 __m256i pack_groups(__m256i values)
{
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_shuffle_epi8(groups, _mm256_broadcastsi128_si256(order));
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

#undef EK_BASE64_AVX2

}  // namespace

__attribute__((target("avx2"))) size_t base64_encode_avx2(char *out, const uint8_t *in, size_t length)
{
    size_t i = 0;
    if (length >= 28) {
        // The first unit reads bytes 0-15 and 12-27 into the two lanes and
        // encodes 24 of them.
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), field_chars(group_fields(spread_groups(bytes))));
        i = 24;
        out += 32;
        // The others read from 4 bytes before their first byte, with one
        // load: the low lane then holds bytes -4 to 11, the high one 12 to 27.
        const __m256i order = _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                                               1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
        for (; length - i >= 28; i += 24, out += 32) {
            const __m256i shifted = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i - 4));
            const __m256i spread = _mm256_shuffle_epi8(shifted, order);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), field_chars(group_fields(spread)));
        }
    }
    for (; length - i >= 16; i += 12, out += 16)
        base64::encode_unit16(out, in + i);
    return i;
}

// Stores the 24 bytes of a unit, as one 32-byte store where room allows.
__attribute__((target("avx2"), always_inline)) inline void store24(uint8_t *out, __m256i bytes, size_t room)
{
    if (room >= 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(bytes, 1));
    }
}

__attribute__((target("avx2"))) size_t base64_decode_avx2(uint8_t *out, size_t room, const char *in,
                                                          size_t length)
{
    size_t i = 0, stored = 0;
    // Two units at a time, tested together, while both fit with room for
    // 32-byte stores.
    for (; length - i >= 64 && room - stored >= 56; i += 64, stored += 48) {
        const __m256i chars0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i chars1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 32));
        const __m256i high0 = high_nibbles(chars0), high1 = high_nibbles(chars1);
        const __m256i invalid = _mm256_or_si256(invalid_chars(chars0, high0), invalid_chars(chars1, high1));
        if (!_mm256_testz_si256(invalid, invalid))
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + stored), pack_groups(char_values(chars0, high0)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + stored + 24), pack_groups(char_values(chars1, high1)));
    }
    for (; length - i >= 32 && room - stored >= 24; i += 32, stored += 24) {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i high = high_nibbles(chars);
        const __m256i invalid = invalid_chars(chars, high);
        if (!_mm256_testz_si256(invalid, invalid))
            break;
        store24(out + stored, pack_groups(char_values(chars, high)), room - stored);
    }
    // A unit that held a non-alphabet character may still have whole
    // 16-character units before it.
    for (; length - i >= 16 && room - stored >= 12; i += 16, stored += 12)
        if (!base64::decode_unit16(out + stored, in + i, room - stored))
            break;
    return i;
}

}  // namespace ek
