// The block-cipher modes of the AES kernels, written once over a lane type
// (a register of `blocks` 16-byte blocks and its AES instructions) and the
// number of rounds, so that every round is unrolled.
//
// Each kernel file defines EK_AES_TARGET, the target attribute of the
// instruction set it is built for, before including this header: every
// function here then carries that attribute and has internal linkage, so no
// code for one instruction set can be picked up by another file.
//
// The stored round keys are those of the portable code: contiguous 16-byte
// blocks applied from index `rounds` down to 0, the decryption keys already
// those of the equivalent inverse cipher, which is the form the instructions
// take.

#pragma once

#ifndef EK_AES_TARGET
#error "EK_AES_TARGET must name the target attribute of the including kernel"
#endif

#include <immintrin.h>

#include <cstdint>

// Every helper is inlined into the kernel entry, so that pointers and
// counts stay in registers.
#define EK_AES_INLINE EK_AES_TARGET inline __attribute__((always_inline))

namespace ek {
namespace {

EK_AES_INLINE __m128i load_block(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

EK_AES_INLINE void store_block(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// One block a register.
struct Xmm {
    using Vector = __m128i;
    static constexpr int blocks = 1;
    static constexpr bool masked = false;
    EK_AES_TARGET static Vector load(const uint8_t *p) { return load_block(p); }
    EK_AES_TARGET static void store(uint8_t *p, Vector v) { store_block(p, v); }
    EK_AES_TARGET static Vector exclusive_or(Vector a, Vector b) { return _mm_xor_si128(a, b); }
    EK_AES_TARGET static Vector encrypt(Vector x, Vector k) { return _mm_aesenc_si128(x, k); }
    EK_AES_TARGET static Vector encrypt_last(Vector x, Vector k) { return _mm_aesenclast_si128(x, k); }
    EK_AES_TARGET static Vector decrypt(Vector x, Vector k) { return _mm_aesdec_si128(x, k); }
    EK_AES_TARGET static Vector decrypt_last(Vector x, Vector k) { return _mm_aesdeclast_si128(x, k); }
    // block in every lane.
    EK_AES_TARGET static Vector broadcast(__m128i block) { return block; }
    // The ciphertext blocks that precede those of v in the chain: the last
    // block of previous, then every block of v but its last.
    EK_AES_TARGET static Vector preceding(Vector previous, Vector) { return previous; }
    EK_AES_TARGET static __m128i last_block(Vector v) { return v; }
};

// The round keys in the order applied, each in every lane, all loaded
// before the first round, so that no round waits for a load. (Read where
// they are used, a key load that meets a recent store to the destination
// at the same offset in a page is held back, and the round with it: a lone
// block took twice as long.) What does not fit the registers beside a
// group is spilled by the compiler, at no cost beside the rounds.
template <typename L, int Rounds>
struct Schedule {
    EK_AES_TARGET explicit Schedule(const uint8_t *round_keys)
    {
        for (int n = 0; n <= Rounds; ++n)
            keys[n] = L::broadcast(load_block(round_keys + 16 * (Rounds - n)));
    }
    EK_AES_INLINE typename L::Vector key(int n) const { return keys[n]; }
    typename L::Vector keys[Rounds + 1];
};

// All the rounds over N registers, their N chains of instructions in flight
// together.
template <bool Decrypt, typename L, int Rounds, int N>
EK_AES_INLINE void run_rounds(const Schedule<L, Rounds> &s, typename L::Vector (&x)[N])
{
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        x[i] = L::exclusive_or(x[i], s.key(0));
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r)
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            x[i] = Decrypt ? L::decrypt(x[i], s.key(r)) : L::encrypt(x[i], s.key(r));
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        x[i] = Decrypt ? L::decrypt_last(x[i], s.key(Rounds)) : L::encrypt_last(x[i], s.key(Rounds));
}

// ECB, or CBC decryption when chain is non-null, over groups of N registers
// while whole groups remain. chain holds the ciphertext block before src in
// its last lane. All sources of a group are read before its first
// destination is written, so dst may equal src.
template <bool Decrypt, typename L, int Rounds, int N>
EK_AES_INLINE void run_groups(const Schedule<L, Rounds> &s, uint8_t *&dst, const uint8_t *&src, int &count,
                              typename L::Vector *chain)
{
    constexpr int step = N * L::blocks;
    for (; count >= step; count -= step, src += 16 * step, dst += 16 * step) {
        typename L::Vector source[N], x[N];
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            x[i] = source[i] = L::load(src + 16 * L::blocks * i);
        run_rounds<Decrypt>(s, x);
        if (chain) {
            x[0] = L::exclusive_or(x[0], L::preceding(*chain, source[0]));
#pragma GCC unroll 8
            for (int i = 1; i < N; ++i)
                x[i] = L::exclusive_or(x[i], L::preceding(source[i - 1], source[i]));
            *chain = source[N - 1];
        }
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            L::store(dst + 16 * L::blocks * i, x[i]);
    }
}

// Every whole register of the input: groups of eight, then one group of
// four, two and one at most. What remains, fewer blocks than a register
// holds, goes through one register with the lanes beyond it masked off
// where L can mask, and is left to the caller otherwise.
template <bool Decrypt, typename L, int Rounds>
EK_AES_INLINE void run_registers(const uint8_t *round_keys, uint8_t *&dst, const uint8_t *&src, int &count,
                                 __m128i *chain)
{
    if (count < (L::masked ? 1 : L::blocks))
        return;
    const Schedule<L, Rounds> s{round_keys};
    typename L::Vector wide_chain = L::broadcast(chain ? *chain : _mm_setzero_si128());
    typename L::Vector *c = chain ? &wide_chain : nullptr;
    run_groups<Decrypt, L, Rounds, 8>(s, dst, src, count, c);
    run_groups<Decrypt, L, Rounds, 4>(s, dst, src, count, c);
    run_groups<Decrypt, L, Rounds, 2>(s, dst, src, count, c);
    run_groups<Decrypt, L, Rounds, 1>(s, dst, src, count, c);
    if constexpr (L::masked) {
        if (count > 0) {
            typename L::Vector x[1] = {L::load_first(src, count)};
            const typename L::Vector source = x[0];
            // Read before the destination is written: dst may equal src.
            const __m128i last_source = load_block(src + 16 * (count - 1));
            run_rounds<Decrypt>(s, x);
            if (chain) {
                x[0] = L::exclusive_or(x[0], L::preceding(wide_chain, source));
                wide_chain = L::broadcast(last_source);
            }
            L::store_first(dst, x[0], count);
            src += 16 * count;
            dst += 16 * count;
            count = 0;
        }
    }
    if (chain)
        *chain = L::last_block(wide_chain);
}

// CBC encryption, one block after the other. The last round's key carries
// the whitening of the next block: AESENCLAST(x, k_last ^ k_first ^ p) is the
// ciphertext XOR k_first XOR p, the next block's input to its first round,
// so no XOR stands between the rounds of consecutive blocks.
template <int Rounds>
EK_AES_INLINE void cbc_encrypt(const uint8_t *round_keys, uint8_t *dst, const uint8_t *src, int count,
                               uint8_t *iv)
{
    __m128i key[Rounds + 1];
    for (int n = 0; n <= Rounds; ++n)
        key[n] = load_block(round_keys + 16 * (Rounds - n));
    const __m128i last_and_first = _mm_xor_si128(key[Rounds], key[0]);
    // The chaining value, which may come straight from the previous call's
    // store, joins last.
    __m128i x = _mm_xor_si128(load_block(iv), _mm_xor_si128(load_block(src), key[0]));
    for (;; src += 16, dst += 16) {
#pragma GCC unroll 14
        for (int r = 1; r < Rounds; ++r)
            x = _mm_aesenc_si128(x, key[r]);
        if (--count == 0)
            break;
        // Read before the destination is written: dst may equal src.
        const __m128i next = load_block(src + 16);
        x = _mm_aesenclast_si128(x, _mm_xor_si128(last_and_first, next));
        store_block(dst, _mm_xor_si128(x, _mm_xor_si128(next, key[0])));
    }
    const __m128i last = _mm_aesenclast_si128(x, key[Rounds]);
    store_block(dst, last);
    store_block(iv, last);
}

// An AesKernel for one number of rounds: a lone block on its own, otherwise
// whole registers of L and what is left in a masked register of L or one
// block at a time.
template <typename L, int Rounds>
EK_AES_TARGET void crypt_rounds(const uint8_t *round_keys, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv,
                                bool decrypt)
{
    if (count <= 0)
        return;
    if (iv && !decrypt) {
        cbc_encrypt<Rounds>(round_keys, dst, src, count, iv);
        return;
    }
    // A lone block needs no wide registers and no group set up.
    if (count == 1) {
        const Schedule<Xmm, Rounds> s{round_keys};
        const __m128i source = load_block(src);
        __m128i x[1] = {source};
        if (decrypt)
            run_rounds<true>(s, x);
        else
            run_rounds<false>(s, x);
        if (iv) {
            x[0] = _mm_xor_si128(x[0], load_block(iv));
            store_block(iv, source);
        }
        store_block(dst, x[0]);
        return;
    }
    __m128i chain = iv ? load_block(iv) : _mm_setzero_si128();
    __m128i *c = iv ? &chain : nullptr;
    if (decrypt) {
        run_registers<true, L, Rounds>(round_keys, dst, src, count, c);
        run_registers<true, Xmm, Rounds>(round_keys, dst, src, count, c);
    } else {
        run_registers<false, L, Rounds>(round_keys, dst, src, count, c);
        run_registers<false, Xmm, Rounds>(round_keys, dst, src, count, c);
    }
    if (iv)
        store_block(iv, chain);
}

template <typename L>
EK_AES_TARGET void crypt_lanes(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src, int count,
                               uint8_t *iv, bool decrypt)
{
    if (rounds == 10)
        crypt_rounds<L, 10>(round_keys, dst, src, count, iv, decrypt);
    else if (rounds == 12)
        crypt_rounds<L, 12>(round_keys, dst, src, count, iv, decrypt);
    else
        crypt_rounds<L, 14>(round_keys, dst, src, count, iv, decrypt);
}

}  // namespace
}  // namespace ek

#undef EK_AES_INLINE
