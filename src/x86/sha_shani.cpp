// SHA-1 and SHA-256 compression with the processor's SHA instructions.
// Message vectors hold four schedule words each and are recycled in a ring
// of four; each step is written for its group number at compile time, since
// the instructions take the round function as an immediate.

#include "x86/sha_kernels.h"

#include <utility>

#include "internal/kernels.h"

#include <immintrin.h>

#define EK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace ek {

namespace {

EK_SHA_TARGET inline __m128i load_words(const uint8_t *p, __m128i byte_order)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), byte_order);
}

// ---------------------------------------------------------------- SHA-1

struct Sha1Registers {
    __m128i abcd, e[2], message[4];
};

// Four rounds; group G uses message vector G mod 4 and alternates the two
// E registers. The schedule for group G + 1, G + 2 and G + 3 is advanced
// alongside.
template <int G>
EK_SHA_TARGET inline void sha1_group(Sha1Registers &r)
{
    __m128i &current = r.e[G & 1];
    __m128i &other = r.e[(G + 1) & 1];
    __m128i *m = r.message;
    if constexpr (G == 0)
        current = _mm_add_epi32(current, m[0]);
    else
        current = _mm_sha1nexte_epu32(current, m[G & 3]);
    other = r.abcd;
    if constexpr (G >= 3 && G <= 18)
        m[(G + 1) & 3] = _mm_sha1msg2_epu32(m[(G + 1) & 3], m[G & 3]);
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, current, G / 5);
    if constexpr (G >= 1 && G <= 16)
        m[(G - 1) & 3] = _mm_sha1msg1_epu32(m[(G - 1) & 3], m[G & 3]);
    if constexpr (G >= 2 && G <= 17)
        m[(G - 2) & 3] = _mm_xor_si128(m[(G - 2) & 3], m[G & 3]);
}

template <int... G>
EK_SHA_TARGET inline void sha1_groups(Sha1Registers &r, std::integer_sequence<int, G...>)
{
    (sha1_group<G>(r), ...);
}

}  // namespace

// The chaining words stay in registers from the first block to the last.
EK_SHA_TARGET void sha1_transform_shani(uint32_t *state, const uint8_t *blocks, size_t count)
{
    const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    // E sits in the top word; the others stay 0.
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        Sha1Registers r;
        r.abcd = abcd;
        r.e[0] = e;
        r.e[1] = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i)
            r.message[i] = load_words(blocks + 16 * i, byte_order);
        sha1_groups(r, std::make_integer_sequence<int, 20>());
        e = _mm_sha1nexte_epu32(r.e[0], e);
        abcd = _mm_add_epi32(r.abcd, abcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// ---------------------------------------------------------------- SHA-256

namespace {

struct Sha256Registers {
    __m128i abef, cdgh, message[4];
    const uint32_t *k;
};

// Four rounds (two double rounds); group G uses message vector G mod 4 and
// completes the schedule of group G + 1 and starts that of group G + 3.
template <int G>
EK_SHA_TARGET inline void sha256_group(Sha256Registers &r)
{
    __m128i *m = r.message;
    __m128i words = _mm_add_epi32(m[G & 3], _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.k + 4 * G)));
    r.cdgh = _mm_sha256rnds2_epu32(r.cdgh, r.abef, words);
    if constexpr (G >= 3 && G <= 14) {
        const __m128i shifted = _mm_alignr_epi8(m[G & 3], m[(G - 1) & 3], 4);
        m[(G + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(G + 1) & 3], shifted), m[G & 3]);
    }
    words = _mm_shuffle_epi32(words, 0x0E);
    r.abef = _mm_sha256rnds2_epu32(r.abef, r.cdgh, words);
    if constexpr (G >= 1 && G <= 12)
        m[(G - 1) & 3] = _mm_sha256msg1_epu32(m[(G - 1) & 3], m[G & 3]);
}

template <int... G>
EK_SHA_TARGET inline void sha256_groups(Sha256Registers &r, std::integer_sequence<int, G...>)
{
    (sha256_group<G>(r), ...);
}

}  // namespace

EK_SHA_TARGET void sha256_transform_shani(uint32_t *state, const uint8_t *blocks, size_t count)
{
    const __m128i byte_order = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    // The instructions keep the words as {A, B, E, F} and {C, D, G, H}.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const uint32_t *k = sha256_round_constants();
    for (; count > 0; --count, blocks += 64) {
        Sha256Registers r;
        r.abef = abef;
        r.cdgh = cdgh;
        r.k = k;
        for (int i = 0; i < 4; ++i)
            r.message[i] = load_words(blocks + 16 * i, byte_order);
        sha256_groups(r, std::make_integer_sequence<int, 16>());
        abef = _mm_add_epi32(r.abef, abef);
        cdgh = _mm_add_epi32(r.cdgh, cdgh);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace ek
