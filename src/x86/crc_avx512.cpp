// CRCs by folding with 512-bit carry-less multiplication (VPCLMULQDQ on
// AVX-512): four vectors of four blocks in flight, 2048 bits apart, three
// products added in one ternary-logic instruction, and masked loads for the
// inputs shorter than a block.

#define EK_CRC_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul")))

#include "x86/crc_clmul.h"
#include "x86/crc_kernels.h"
#include "x86/avx512_diagnostics.h"

namespace ek {

namespace {

struct Zmm {
    using Vector = __m512i;
    static constexpr int lanes = 4;

    EK_CRC_TARGET static Vector zero() { return _mm512_setzero_si512(); }
    EK_CRC_TARGET static Vector load(const uint8_t *p) { return _mm512_loadu_si512(p); }
    template <bool Reflected>
    EK_CRC_TARGET static Vector ordered(Vector v)
    {
        if constexpr (Reflected)
            return v;
        else
            return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(byte_reversal()));
    }
    EK_CRC_TARGET static Vector broadcast(const uint64_t (&pair)[2])
    {
        return _mm512_broadcast_i32x4(load_pair(pair));
    }
    EK_CRC_TARGET static Vector multipliers(const uint64_t (*pairs)[2])
    {
        return load(reinterpret_cast<const uint8_t *>(pairs));
    }
    EK_CRC_TARGET static Vector fold(Vector x, Vector k, Vector data)
    {
        return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11),
                                         data, 0x96);
    }
    EK_CRC_TARGET static Vector add_crc(Vector v, uint32_t crc)
    {
        return _mm512_xor_si512(v, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    }
    EK_CRC_TARGET static __m128i last_block(Vector v) { return _mm512_extracti32x4_epi32(v, 3); }
    EK_CRC_TARGET static __m128i sum_of_blocks(Vector v)
    {
        const __m256i halves = _mm256_xor_si256(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
        return _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
    }
    // Reads only the n bytes: masked-off bytes never fault.
    EK_CRC_TARGET static __m128i load_short(const uint8_t *p, size_t n)
    {
        const __m128i bytes = _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << n) - 1), p);
        return _mm_shuffle_epi8(bytes, shuffle_from(n));
    }
};

}  // namespace

EK_CRC_TARGET uint32_t crc_vpclmul_avx512(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer,
                                          size_t length)
{
    return crc_kernel<Zmm, 4>(folding, crc, buffer, length);
}

}  // namespace ek
