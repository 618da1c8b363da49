// CRCs by folding with 128-bit carry-less multiplication (PCLMULQDQ and
// SSE4.1): eight blocks in flight 1024 bits apart, gathered into one, then
// block by block to the end.

#define EK_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

#include "x86/crc_clmul.h"
#include "x86/crc_kernels.h"

namespace ek {

namespace {

template <bool Reflected>
EK_CRC_TARGET uint32_t crc_by8(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    if (n < 16)
        return crc_short<Reflected>(f, crc, p, n);
    const uint8_t *const end = p + n;
    const auto next = [&p]() EK_CRC_TARGET { return next_block<Reflected>(p); };
    __m128i x = ordered<Reflected>(_mm_xor_si128(load_block(p), _mm_cvtsi32_si128(static_cast<int>(crc))));
    p += 16;
    if (end - p >= 112) {
        __m128i x1 = next(), x2 = next(), x3 = next(), x4 = next(), x5 = next(), x6 = next(), x7 = next();
        const __m128i k8 = load_pair(f.fold[3]);
        while (end - p >= 128) {
            x = fold(x, k8, next());
            x1 = fold(x1, k8, next());
            x2 = fold(x2, k8, next());
            x3 = fold(x3, k8, next());
            x4 = fold(x4, k8, next());
            x5 = fold(x5, k8, next());
            x6 = fold(x6, k8, next());
            x7 = fold(x7, k8, next());
        }
        const __m128i k4 = load_pair(f.fold[2]), k2 = load_pair(f.fold[1]), k1 = load_pair(f.fold[0]);
        x = fold(x, k4, x4);
        x1 = fold(x1, k4, x5);
        x2 = fold(x2, k4, x6);
        x3 = fold(x3, k4, x7);
        x = fold(x, k2, x2);
        x1 = fold(x1, k2, x3);
        x = fold(x, k1, x1);
    }
    const __m128i k1 = load_pair(f.fold[0]);
    while (end - p >= 16)
        x = fold(x, k1, next());
    if (p != end)
        x = fold_partial<Reflected>(f, x, end, static_cast<size_t>(end - p));
    return reduce<Reflected>(f, x);
}

}  // namespace

EK_CRC_TARGET uint32_t crc_pclmul(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return folding.reflected ? crc_by8<true>(folding, crc, buffer, length)
                             : crc_by8<false>(folding, crc, buffer, length);
}

}  // namespace ek
