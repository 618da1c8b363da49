// Adler-32 on vectors of 32 bytes with AVX2.

#include "x86/adler32_kernels.h"

// Instantiates the shared Adler-32 template with 32-byte operations and exports the result as one
// kernel. The macro has to be set before the header, which puts it on the helpers it defines.
#define EK_ADLER_TARGET __attribute__((target("avx2")))
#include "x86/adler32_vector.h"

namespace ek {

namespace {

struct Ymm {
    using Vector = __m256i;
    static constexpr size_t bytes = 32;

    EK_ADLER_TARGET static Vector zero() { return _mm256_setzero_si256(); }
    EK_ADLER_TARGET static Vector load(const uint8_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    EK_ADLER_TARGET static Vector load_end(const uint8_t *end, size_t r)
    {
        // For r = 5 the mask starts at table byte 37: 27 zero bytes, then 5 of 0xFF.
        const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(keep_last.byte + 64 - bytes + r));
        return _mm256_and_si256(load(end - bytes), keep);
    }
    EK_ADLER_TARGET static Vector byte_sums(Vector v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }
    EK_ADLER_TARGET static Vector weighted_sums(Vector v)
    {
        const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i *>(descending.weight + 64 - bytes));
        // The largest 16-bit pair is 255 * (32 + 31) = 16065, so maddubs cannot saturate.
        return _mm256_madd_epi16(_mm256_maddubs_epi16(v, w), _mm256_set1_epi16(1));
    }
    EK_ADLER_TARGET static Vector add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    EK_ADLER_TARGET static uint32_t sum(Vector v)
    {
        return horizontal_sum(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
};

}  // namespace

EK_ADLER_TARGET uint32_t adler32_avx2(uint32_t adler, const uint8_t *buf, size_t len)
{
    // Lengths of 16 to 31 use Xmm; 1 to 15 would read before buf.
    return adler32_any<Ymm>(adler, buf, len);
}

}  // namespace ek
