// Adler-32 on vectors of 64 bytes with AVX-512 BW.

#include "x86/adler32_kernels.h"

// Runs the shared Adler-32 template on 64-byte registers; the template carries the sums across
// runs, and the traits type here supplies only the lane arithmetic.
#define EK_ADLER_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#include "x86/adler32_vector.h"
#include "x86/avx512_diagnostics.h"

namespace ek {

namespace {

struct Zmm {
    using Vector = __m512i;
    static constexpr size_t bytes = 64;

    EK_ADLER_TARGET static Vector zero() { return _mm512_setzero_si512(); }
    EK_ADLER_TARGET static Vector load(const uint8_t *p) { return _mm512_loadu_si512(p); }
    EK_ADLER_TARGET static Vector load_end(const uint8_t *end, size_t r)
    {
        // For r = 5 the mask starts at table byte 5: 59 zero bytes, then 5 of 0xFF.
        return _mm512_and_si512(load(end - bytes), load(keep_last.byte + 64 - bytes + r));
    }
    EK_ADLER_TARGET static Vector byte_sums(Vector v) { return _mm512_sad_epu8(v, _mm512_setzero_si512()); }
    EK_ADLER_TARGET static Vector weighted_sums(Vector v)
    {
        const __m512i w = _mm512_load_si512(descending.weight);
        // The largest pair, 255 * (64 + 63) = 32385, stays under the 32767 at which maddubs
        // saturates.
        return _mm512_madd_epi16(_mm512_maddubs_epi16(v, w), _mm512_set1_epi16(1));
    }
    EK_ADLER_TARGET static Vector add(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
    EK_ADLER_TARGET static uint32_t sum(Vector v) { return static_cast<uint32_t>(_mm512_reduce_add_epi32(v)); }
};

}  // namespace

EK_ADLER_TARGET uint32_t adler32_avx512(uint32_t adler, const uint8_t *buf, size_t len)
{
    // Lengths of 16 to 63 go through 16-byte vectors instead.
    return adler32_any<Zmm>(adler, buf, len);
}

}  // namespace ek
