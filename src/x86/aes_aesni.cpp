// AES with the processor's AES instructions. The stored key schedule is
// already in the form they expect: encryption keys in cipher order once
// walked from the last index down, decryption keys of the equivalent
// inverse cipher (InvMixColumns applied to the inner round keys).

#include "x86/aes_kernels.h"

#include <immintrin.h>

namespace ek {

namespace {

// Every function that touches a vector carries the attribute: on 32-bit x86
// a vector crossing between functions of different targets changes how it
// is passed.
#define EK_AES_TARGET __attribute__((target("aes,sse2")))

struct Schedule {
    __m128i key[15];
    int rounds;
};

EK_AES_TARGET inline __m128i encrypt_block(const Schedule &s, __m128i x)
{
    x = _mm_xor_si128(x, s.key[0]);
    for (int r = 1; r < s.rounds; ++r)
        x = _mm_aesenc_si128(x, s.key[r]);
    return _mm_aesenclast_si128(x, s.key[s.rounds]);
}

// Four independent blocks at once keep the AES unit's pipeline full.
template <bool Decrypt>
EK_AES_TARGET inline void four_blocks(const Schedule &s, __m128i &a, __m128i &b, __m128i &c,
                                                       __m128i &d)
{
    a = _mm_xor_si128(a, s.key[0]);
    b = _mm_xor_si128(b, s.key[0]);
    c = _mm_xor_si128(c, s.key[0]);
    d = _mm_xor_si128(d, s.key[0]);
    for (int r = 1; r < s.rounds; ++r) {
        if constexpr (Decrypt) {
            a = _mm_aesdec_si128(a, s.key[r]);
            b = _mm_aesdec_si128(b, s.key[r]);
            c = _mm_aesdec_si128(c, s.key[r]);
            d = _mm_aesdec_si128(d, s.key[r]);
        } else {
            a = _mm_aesenc_si128(a, s.key[r]);
            b = _mm_aesenc_si128(b, s.key[r]);
            c = _mm_aesenc_si128(c, s.key[r]);
            d = _mm_aesenc_si128(d, s.key[r]);
        }
    }
    if constexpr (Decrypt) {
        a = _mm_aesdeclast_si128(a, s.key[s.rounds]);
        b = _mm_aesdeclast_si128(b, s.key[s.rounds]);
        c = _mm_aesdeclast_si128(c, s.key[s.rounds]);
        d = _mm_aesdeclast_si128(d, s.key[s.rounds]);
    } else {
        a = _mm_aesenclast_si128(a, s.key[s.rounds]);
        b = _mm_aesenclast_si128(b, s.key[s.rounds]);
        c = _mm_aesenclast_si128(c, s.key[s.rounds]);
        d = _mm_aesenclast_si128(d, s.key[s.rounds]);
    }
}

EK_AES_TARGET inline __m128i decrypt_block(const Schedule &s, __m128i x)
{
    x = _mm_xor_si128(x, s.key[0]);
    for (int r = 1; r < s.rounds; ++r)
        x = _mm_aesdec_si128(x, s.key[r]);
    return _mm_aesdeclast_si128(x, s.key[s.rounds]);
}

EK_AES_TARGET inline __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

EK_AES_TARGET inline void store(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

EK_AES_TARGET void encrypt(const Schedule &s, uint8_t *dst, const uint8_t *src, int count,
                                            uint8_t *iv)
{
    if (iv) {
        // Each block depends on the previous ciphertext: no overlap possible.
        __m128i chain = load(iv);
        for (; count > 0; --count, src += 16, dst += 16) {
            chain = encrypt_block(s, _mm_xor_si128(load(src), chain));
            store(dst, chain);
        }
        store(iv, chain);
        return;
    }
    for (; count >= 4; count -= 4, src += 64, dst += 64) {
        __m128i a = load(src), b = load(src + 16), c = load(src + 32), d = load(src + 48);
        four_blocks<false>(s, a, b, c, d);
        store(dst, a);
        store(dst + 16, b);
        store(dst + 32, c);
        store(dst + 48, d);
    }
    for (; count > 0; --count, src += 16, dst += 16)
        store(dst, encrypt_block(s, load(src)));
}

EK_AES_TARGET void decrypt(const Schedule &s, uint8_t *dst, const uint8_t *src, int count,
                                            uint8_t *iv)
{
    __m128i chain = iv ? load(iv) : _mm_setzero_si128();
    // All sources are read before any destination of the group is written,
    // so in-place operation keeps the chaining values.
    for (; count >= 4; count -= 4, src += 64, dst += 64) {
        const __m128i s0 = load(src), s1 = load(src + 16), s2 = load(src + 32), s3 = load(src + 48);
        __m128i a = s0, b = s1, c = s2, d = s3;
        four_blocks<true>(s, a, b, c, d);
        if (iv) {
            a = _mm_xor_si128(a, chain);
            b = _mm_xor_si128(b, s0);
            c = _mm_xor_si128(c, s1);
            d = _mm_xor_si128(d, s2);
            chain = s3;
        }
        store(dst, a);
        store(dst + 16, b);
        store(dst + 32, c);
        store(dst + 48, d);
    }
    for (; count > 0; --count, src += 16, dst += 16) {
        const __m128i source = load(src);
        __m128i x = decrypt_block(s, source);
        if (iv) {
            x = _mm_xor_si128(x, chain);
            chain = source;
        }
        store(dst, x);
    }
    if (iv)
        store(iv, chain);
}

}  // namespace

EK_AES_TARGET void aes_crypt_aesni(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src,
                                   int count, uint8_t *iv, bool decrypt_blocks)
{
    if (count <= 0)
        return;
    Schedule s;
    s.rounds = rounds;
    for (int n = 0; n <= rounds; ++n)
        s.key[n] = load(round_keys + 16 * (rounds - n));
    if (decrypt_blocks)
        decrypt(s, dst, src, count, iv);
    else
        encrypt(s, dst, src, count, iv);
}

}  // namespace ek
