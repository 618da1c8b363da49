// AES with the processor's AES instructions on 128-bit registers: the key
// schedule, and the modes eight blocks in flight at a time.

#include "x86/aes_kernels.h"

#include <utility>

#define EK_AES_TARGET __attribute__((target("aes,sse2")))
#include "x86/aes_modes.h"

namespace ek {

namespace {

// The round constants: the powers of x modulo x^8 + x^4 + x^3 + x + 1.
constexpr int round_constant(int i)
{
    int r = 1;
    for (; i > 0; --i)
        r = (r << 1) ^ (r & 0x80 ? 0x11B : 0);
    return r;
}

// Word i becomes the XOR of words 0 to i.
EK_AES_TARGET inline __m128i prefix_xor(__m128i k)
{
    k = _mm_xor_si128(k, _mm_slli_si128(k, 4));
    return _mm_xor_si128(k, _mm_slli_si128(k, 8));
}

// AESKEYGENASSIST makes, from words 1 and 3 of k, SubWord(w) in words 0
// and 2 and SubWord(RotWord(w)) ^ rcon in words 1 and 3; word Lane of that
// is spread over all four.
template <int Rcon, int Lane>
EK_AES_TARGET inline __m128i substituted(__m128i k)
{
    return _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k, Rcon), Lane * 0x55);
}

template <int Rcon>
EK_AES_TARGET inline __m128i next_128(__m128i k)
{
    return _mm_xor_si128(prefix_xor(k), substituted<Rcon, 3>(k));
}

template <size_t... I>
EK_AES_TARGET inline void expand_128(__m128i *k, std::index_sequence<I...>)
{
    ((k[I + 1] = next_128<round_constant(I)>(k[I])), ...);
}

// Six-word groups live in two registers: words 0-3 in a, 4-5 in the low
// half of b (the high half is never used).
template <int Rcon>
EK_AES_TARGET inline void next_192(__m128i &a, __m128i &b)
{
    a = _mm_xor_si128(prefix_xor(a), substituted<Rcon, 1>(b));
    b = _mm_xor_si128(prefix_xor(b), _mm_shuffle_epi32(a, 0xFF));
}

// Groups 2p and 2p + 1 make round keys 3p to 3p + 2; a and b move on to
// group 2p + 2.
template <int P>
EK_AES_TARGET inline void pair_192(__m128i *k, __m128i &a, __m128i &b)
{
    k[3 * P] = a;
    const __m128i first_b = b;
    next_192<round_constant(2 * P)>(a, b);
    k[3 * P + 1] = _mm_unpacklo_epi64(first_b, a);
    k[3 * P + 2] = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
    next_192<round_constant(2 * P + 1)>(a, b);
}

template <size_t... P>
EK_AES_TARGET inline void expand_192(__m128i *k, __m128i a, __m128i b, std::index_sequence<P...>)
{
    (pair_192<P>(k, a, b), ...);
    k[3 * sizeof...(P)] = a;
}

// Round keys 2s + 2 and 2s + 3 from 2s and 2s + 1; the second half of a
// step takes SubWord without rotation or constant.
template <int S>
EK_AES_TARGET inline void pair_256(__m128i *k)
{
    k[2 * S + 2] = _mm_xor_si128(prefix_xor(k[2 * S]), substituted<round_constant(S), 3>(k[2 * S + 1]));
    if constexpr (S < 6)
        k[2 * S + 3] = _mm_xor_si128(prefix_xor(k[2 * S + 1]), substituted<0, 2>(k[2 * S + 2]));
}

template <size_t... S>
EK_AES_TARGET inline void expand_256(__m128i *k, std::index_sequence<S...>)
{
    (pair_256<S>(k), ...);
}

}  // namespace

EK_AES_TARGET void aes_expand_key_aesni(uint8_t *round_keys, const uint8_t *key, int key_bits, bool decrypt)
{
    const int rounds = key_bits / 32 + 6;
    __m128i k[15];
    k[0] = load_block(key);
    if (key_bits == 128) {
        expand_128(k, std::make_index_sequence<10>());
    } else if (key_bits == 192) {
        expand_192(k, k[0], _mm_loadl_epi64(reinterpret_cast<const __m128i *>(key + 16)),
                   std::make_index_sequence<4>());
    } else {
        k[1] = load_block(key + 16);
        expand_256(k, std::make_index_sequence<7>());
    }
    // Stored as the portable code stores them: encryption keys from the last
    // down, decryption keys in order with InvMixColumns on the inner ones.
    for (int i = 0; i <= rounds; ++i) {
        const __m128i v = decrypt && i > 0 && i < rounds ? _mm_aesimc_si128(k[i]) : k[i];
        store_block(round_keys + 16 * (decrypt ? i : rounds - i), v);
    }
}

const AesKernels aes_aesni = {aes_expand_key_aesni, crypt_lanes<Xmm>};

}  // namespace ek
