// AES with the ARMv8 Crypto Extensions. AESE adds the round key before
// SubBytes and ShiftRows, and AESMC does MixColumns, so a round of the
// cipher is AESMC(AESE(x, k)) with the keys taken one round earlier than the
// cipher adds them, and the last key is added on its own; AESD and AESIMC
// do the same for the equivalent inverse cipher. The stored round keys are
// those of the portable code: contiguous 16-byte blocks applied from index
// `rounds` down to 0, the decryption keys already those of the equivalent
// inverse cipher. (GCC declares the AES instructions with the SHA ones,
// hence the target; those are not used here.)

#include "arm/aes_kernels.h"

#include <arm_neon.h>

#include <bit>
#include <cstring>

#define EK_AES_TARGET __attribute__((target("+crypto")))
// Every helper is inlined into the kernel entry, so that pointers and
// counts stay in registers.
#define EK_AES_INLINE EK_AES_TARGET inline __attribute__((always_inline))

namespace ek {

namespace {

using Block = uint8x16_t;

// The round keys in the order applied, all loaded before the first round.
template <int Rounds>
struct Schedule {
    EK_AES_INLINE explicit Schedule(const uint8_t *round_keys)
    {
        for (int n = 0; n <= Rounds; ++n)
            key[n] = vld1q_u8(round_keys + 16 * (Rounds - n));
    }
    Block key[Rounds + 1];
};

// All the rounds over N blocks, their N chains of instructions in flight
// together (AESE and AESMC pair up on most cores, two or three cycles a
// round, one or two rounds started a cycle).
template <bool Decrypt, int Rounds, int N>
EK_AES_INLINE void run_rounds(const Schedule<Rounds> &s, Block (&x)[N])
{
#pragma GCC unroll 14
    for (int r = 0; r < Rounds - 1; ++r)
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            x[i] = Decrypt ? vaesimcq_u8(vaesdq_u8(x[i], s.key[r])) : vaesmcq_u8(vaeseq_u8(x[i], s.key[r]));
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        x[i] = veorq_u8(Decrypt ? vaesdq_u8(x[i], s.key[Rounds - 1]) : vaeseq_u8(x[i], s.key[Rounds - 1]),
                        s.key[Rounds]);
}

// ECB, or CBC decryption when chain is non-null, over groups of N blocks
// while whole groups remain. chain holds the ciphertext block before src.
// All sources of a group are read before its first destination is
// written, so dst may equal src; those the chain needs are read again
// rather than kept, which leaves registers for the keys.
template <bool Decrypt, int Rounds, int N>
EK_AES_INLINE void run_groups(const Schedule<Rounds> &s, uint8_t *&dst, const uint8_t *&src, int &count, Block *chain)
{
    for (; count >= N; count -= N, src += 16 * N, dst += 16 * N) {
        Block x[N];
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            x[i] = vld1q_u8(src + 16 * i);
        run_rounds<Decrypt>(s, x);
        if (chain) {
            x[0] = veorq_u8(x[0], *chain);
#pragma GCC unroll 8
            for (int i = 1; i < N; ++i)
                x[i] = veorq_u8(x[i], vld1q_u8(src + 16 * (i - 1)));
            *chain = vld1q_u8(src + 16 * (N - 1));
        }
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            vst1q_u8(dst + 16 * i, x[i]);
    }
}

// CBC encryption, one block after the other. AESE adds its key first, so
// the next block's input meets the first key in its operand: for the state
// x before the last key, AESE(x ^ k_last ^ p, k_first) is
// AESE(x, k_last ^ k_first ^ p), and no instruction stands between the
// rounds of consecutive blocks.
template <int Rounds>
EK_AES_INLINE void cbc_encrypt(const Schedule<Rounds> &s, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv)
{
    const Block last_and_first = veorq_u8(s.key[Rounds], s.key[0]);
    // The chaining value, which may come straight from the previous call's
    // store, joins last.
    Block x = veorq_u8(vld1q_u8(iv), vld1q_u8(src));
    Block first = s.key[0];
    for (;; src += 16, dst += 16) {
#pragma GCC unroll 14
        for (int r = 0; r < Rounds - 1; ++r)
            x = vaesmcq_u8(vaeseq_u8(x, r == 0 ? first : s.key[r]));
        x = vaeseq_u8(x, s.key[Rounds - 1]);
        const Block ciphertext = veorq_u8(x, s.key[Rounds]);
        if (--count == 0) {
            vst1q_u8(dst, ciphertext);
            vst1q_u8(iv, ciphertext);
            return;
        }
        // Read before the destination is written: dst may equal src.
        first = veorq_u8(last_and_first, vld1q_u8(src + 16));
        vst1q_u8(dst, ciphertext);
    }
}

template <int Rounds>
EK_AES_TARGET void crypt_rounds(const uint8_t *round_keys, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv,
                                bool decrypt)
{
    if (count <= 0)
        return;
    const Schedule<Rounds> s{round_keys};
    if (iv && !decrypt) {
        cbc_encrypt<Rounds>(s, dst, src, count, iv);
        return;
    }
    Block chain = iv ? vld1q_u8(iv) : vdupq_n_u8(0);
    Block *const c = iv ? &chain : nullptr;
    if (decrypt) {
        run_groups<true, Rounds, 8>(s, dst, src, count, c);
        run_groups<true, Rounds, 4>(s, dst, src, count, c);
        run_groups<true, Rounds, 2>(s, dst, src, count, c);
        run_groups<true, Rounds, 1>(s, dst, src, count, c);
    } else {
        run_groups<false, Rounds, 8>(s, dst, src, count, c);
        run_groups<false, Rounds, 4>(s, dst, src, count, c);
        run_groups<false, Rounds, 2>(s, dst, src, count, c);
        run_groups<false, Rounds, 1>(s, dst, src, count, c);
    }
    if (iv)
        vst1q_u8(iv, chain);
}

EK_AES_TARGET void aes_crypt_armv8(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src, int count,
                                   uint8_t *iv, bool decrypt)
{
    if (rounds == 10)
        crypt_rounds<10>(round_keys, dst, src, count, iv, decrypt);
    else if (rounds == 12)
        crypt_rounds<12>(round_keys, dst, src, count, iv, decrypt);
    else
        crypt_rounds<14>(round_keys, dst, src, count, iv, decrypt);
}

// SubWord: AESE with a zero key on a state whose four columns are all w is
// SubBytes alone, ShiftRows moving equal bytes onto each other.
EK_AES_INLINE uint32_t sub_word(uint32_t w)
{
    const Block state = vreinterpretq_u8_u32(vdupq_n_u32(w));
    return vgetq_lane_u32(vreinterpretq_u32_u8(vaeseq_u8(state, vdupq_n_u8(0))), 0);
}

// The key schedule, word by word as the portable code runs it (words as
// little-endian loads of the key), with SubWord and InvMixColumns by the
// instructions.
EK_AES_TARGET void aes_expand_key_armv8(uint8_t *round_keys, const uint8_t *key, int key_bits, bool decrypt)
{
    const int key_words = key_bits / 32, rounds = key_words + 6, total = 4 * (rounds + 1);
    uint32_t w[4 * 15];
    std::memcpy(w, key, 4 * static_cast<size_t>(key_words));
    uint32_t round_constant = 1;
    for (int i = key_words; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % key_words == 0) {
            t = sub_word(std::rotr(t, 8)) ^ round_constant;
            // The next power of x modulo x^8 + x^4 + x^3 + x + 1.
            round_constant = (round_constant << 1) ^ (round_constant & 0x80 ? 0x11B : 0);
        } else if (key_words == 8 && i % key_words == 4) {
            t = sub_word(t);
        }
        w[i] = w[i - key_words] ^ t;
    }
    // Stored as the portable code stores them: encryption keys from the last
    // down, decryption keys in order with InvMixColumns on the inner ones.
    for (int i = 0; i <= rounds; ++i) {
        const Block k = vreinterpretq_u8_u32(vld1q_u32(w + 4 * i));
        vst1q_u8(round_keys + 16 * (decrypt ? i : rounds - i), decrypt && i > 0 && i < rounds ? vaesimcq_u8(k) : k);
    }
}

}  // namespace

const AesKernels aes_armv8 = {aes_expand_key_armv8, aes_crypt_armv8};

}  // namespace ek

#undef EK_AES_INLINE
