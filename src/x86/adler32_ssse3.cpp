// Adler-32 on 32-byte blocks with SSSE3. Within a block, the first sum
// gains the bytes (a sum of absolute differences against zero) and the
// second gains the bytes weighted 32 down to 1 (multiply-add), plus 32 times
// the first sum as it stood before the block, accumulated separately and
// scaled once per chunk. Chunks stay short enough that no 32-bit lane can
// overflow before the reduction.

#include "x86/adler32_kernels.h"

#include <immintrin.h>

namespace ek {

namespace {

constexpr uint32_t modulus = 65521;

// The largest n with 255 n (n + 1) / 2 + (n + 1) (modulus - 1) < 2^32:
// that many bytes can be summed before reducing.
constexpr size_t longest_run = [] {
    uint64_t n = 0;
    while (255 * (n + 1) * (n + 2) / 2 + (n + 2) * uint64_t{modulus - 1} <= 0xFFFFFFFFu)
        ++n;
    return static_cast<size_t>(n);
}();
constexpr size_t blocks_per_chunk = longest_run / 32;

__attribute__((target("ssse3"))) inline uint32_t horizontal_sum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

}  // namespace

__attribute__((target("ssse3"))) uint32_t adler32_ssse3(uint32_t adler, const uint8_t *buf, size_t blocks)
{
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    const __m128i weights_high = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i weights_low = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (blocks > 0) {
        size_t n = blocks < blocks_per_chunk ? blocks : blocks_per_chunk;
        blocks -= n;
        // The first sum entering the chunk counts 32 times per block.
        __m128i previous_sums = _mm_cvtsi32_si128(static_cast<int>(s1 * n));
        __m128i sum2 = _mm_cvtsi32_si128(static_cast<int>(s2));
        __m128i sum1 = zero;
        do {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 16));
            previous_sums = _mm_add_epi32(previous_sums, sum1);
            sum1 = _mm_add_epi32(sum1, _mm_sad_epu8(first, zero));
            sum1 = _mm_add_epi32(sum1, _mm_sad_epu8(second, zero));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_maddubs_epi16(first, weights_high), ones));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_maddubs_epi16(second, weights_low), ones));
            buf += 32;
        } while (--n);
        sum2 = _mm_add_epi32(sum2, _mm_slli_epi32(previous_sums, 5));
        s1 += horizontal_sum(sum1);
        s2 = horizontal_sum(sum2);
        s1 %= modulus;
        s2 %= modulus;
    }
    return (s2 << 16) | s1;
}

}  // namespace ek
