// CRCs by folding with 256-bit carry-less multiplication (VPCLMULQDQ on
// AVX2, for processors that have it without AVX-512): eight vectors of two
// blocks in flight, 2048 bits apart.

#define EK_CRC_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul")))

#include "x86/crc_clmul.h"
#include "x86/crc_kernels.h"

namespace ek {

namespace {

// Supplies the two-block vector operations that crc_kernel is instantiated with, while the
// algorithm stays in the shared header. Message bytes are loaded raw, the running value is added
// in memory order, and only then does ordered arrange each block for folding. The results leave as
// 128-bit blocks for the final reduction.
struct Ymm {
    using Vector = __m256i;
    static constexpr int lanes = 2;

    EK_CRC_TARGET static Vector zero() { return _mm256_setzero_si256(); }
    EK_CRC_TARGET static Vector load(const uint8_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    template <bool Reflected>
    EK_CRC_TARGET static Vector ordered(Vector v)
    {
        // The shuffle works within each 128-bit lane, so bytes reverse inside a block and the two
        // blocks keep their places.
        if constexpr (Reflected)
            return v;
        else
            return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(byte_reversal()));
    }
    EK_CRC_TARGET static Vector broadcast(const uint64_t (&pair)[2])
    {
        return _mm256_broadcastsi128_si256(load_pair(pair));
    }
    EK_CRC_TARGET static Vector multipliers(const uint64_t (*pairs)[2])
    {
        // Each lane gets its own pair, because the two blocks lie at different distances from the
        // last one.
        return load(reinterpret_cast<const uint8_t *>(pairs));
    }
    EK_CRC_TARGET static Vector fold(Vector x, Vector k, Vector data)
    {
        return _mm256_xor_si256(
            _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), data);
    }
    EK_CRC_TARGET static Vector add_crc(Vector v, uint32_t crc)
    {
        return _mm256_xor_si256(v, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    }
    EK_CRC_TARGET static __m128i last_block(Vector v) { return _mm256_extracti128_si256(v, 1); }
    EK_CRC_TARGET static __m128i sum_of_blocks(Vector v)
    {
        return _mm_xor_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    EK_CRC_TARGET static __m128i load_short(const uint8_t *p, size_t n) { return ek::load_short(p, n); }
};

}  // namespace

// Eight vectors of two blocks make 16 in flight, the most crc_long accepts; inputs reach it from
// 33 whole blocks, 528 bytes, on.
EK_CRC_TARGET uint32_t crc_vpclmul_avx2(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return crc_kernel<Ymm, 8>(folding, crc, buffer, length);
}

}  // namespace ek
