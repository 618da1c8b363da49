// The reflected CRC-32 by folding with carry-less multiplication: 512 bits
// at a time are multiplied forward by x^D mod P and added to the data D bits
// later, then reduced to 128, 64 and finally 32 bits (Barrett reduction).
// In the reflected domain every constant is the 33-bit reversal of its
// polynomial, which also absorbs the one-bit shift of a reflected product.

#include "x86/crc_kernels.h"

#include <immintrin.h>

namespace ek {

namespace {

// The polynomial with its x^32 term, in normal bit order.
constexpr uint64_t polynomial = [] {
    uint64_t normal = 0;
    for (int bit = 0; bit < 32; ++bit)
        if ((0xEDB88320u >> bit) & 1)
            normal |= uint64_t{1} << (31 - bit);
    return normal | (uint64_t{1} << 32);
}();

constexpr uint64_t reflect33(uint64_t v)
{
    uint64_t r = 0;
    for (int bit = 0; bit < 33; ++bit)
        if ((v >> bit) & 1)
            r |= uint64_t{1} << (32 - bit);
    return r;
}

// x^exponent mod P, reflected.
constexpr uint64_t fold_constant(int exponent)
{
    uint64_t r = 1;
    for (int n = 0; n < exponent; ++n) {
        r <<= 1;
        if ((r >> 32) & 1)
            r ^= polynomial;
    }
    return reflect33(r);
}

// floor(x^64 / P), reflected: the Barrett multiplier.
constexpr uint64_t barrett_constant()
{
    // Long division of x^64 by the degree-32 P, one quotient bit per step,
    // on a 65-bit dividend kept as its bit 64 and its low 64 bits.
    uint64_t quotient = 0;
    uint64_t dividend_high = 1, dividend_low = 0;
    for (int shift = 32; shift >= 0; --shift) {
        const int top = 32 + shift;
        const uint64_t bit = top == 64 ? dividend_high & 1 : (dividend_low >> top) & 1;
        if (bit) {
            quotient |= uint64_t{1} << shift;
            dividend_low ^= polynomial << shift;
            if (shift > 0)
                dividend_high ^= polynomial >> (64 - shift);
        }
    }
    return reflect33(quotient);
}

// Distances in bits: four lanes of 128 bits ahead (512 +- 32), one lane
// ahead (128 +- 32), and the last 64 bits.
constexpr uint64_t k1 = fold_constant(4 * 128 + 32), k2 = fold_constant(4 * 128 - 32);
constexpr uint64_t k3 = fold_constant(128 + 32), k4 = fold_constant(128 - 32);
constexpr uint64_t k5 = fold_constant(64);
constexpr uint64_t reflected_polynomial = reflect33(polynomial), barrett = barrett_constant();

#define EK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

EK_CLMUL_TARGET inline __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// x times its two constants, added to the data the fold lands on.
EK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i constants, __m128i data)
{
    const __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

}  // namespace

EK_CLMUL_TARGET uint32_t crc32_le_carryless(uint32_t crc, const uint8_t *buffer, size_t length)
{
    __m128i x1 = load(buffer), x2 = load(buffer + 16), x3 = load(buffer + 32), x4 = load(buffer + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    buffer += 64;
    length -= 64;

    const __m128i k1k2 = _mm_set_epi64x(static_cast<long long>(k2), static_cast<long long>(k1));
    for (; length >= 64; buffer += 64, length -= 64) {
        x1 = fold(x1, k1k2, load(buffer));
        x2 = fold(x2, k1k2, load(buffer + 16));
        x3 = fold(x3, k1k2, load(buffer + 32));
        x4 = fold(x4, k1k2, load(buffer + 48));
    }

    const __m128i k3k4 = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; length >= 16; buffer += 16, length -= 16)
        x1 = fold(x1, k3k4, load(buffer));

    // 128 bits to 64: the low half moves forward by 64 bits (k4), then the
    // low 32 bits of the result forward by another 32 (k5).
    const __m128i low_words = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    const __m128i k5k0 = _mm_set_epi64x(0, static_cast<long long>(k5));
    x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low_words), k5k0, 0x00));

    // Barrett reduction of the remaining 64 bits modulo P.
    const __m128i poly_barrett =
        _mm_set_epi64x(static_cast<long long>(barrett), static_cast<long long>(reflected_polynomial));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low_words), poly_barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low_words), poly_barrett, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x, 1));
}

}  // namespace ek
