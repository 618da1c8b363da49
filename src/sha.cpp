// SHA-1, SHA-224 and SHA-256.

#include "ekutil/sha.h"

#include <array>
#include <bit>
#include <cstring>

#include "internal/block_hash.h"
#include "internal/byte_order.h"
#include "internal/kernels.h"
#include "internal/wide_arith.h"

struct EKSHA {
    uint8_t digest_words;  // 5, 7 or 8
    // 8-byte aligned on every target (the i386 ABI would give it 4), so the
    // record has one size everywhere.
    alignas(8) uint64_t byte_count;  // bytes fed so far, padding included
    uint8_t block[64];     // pending input at byte_count mod 64
    uint32_t state[8];     // chaining words; SHA-1 uses five
    ek::ShaKernel transform;  // compresses whole blocks
};

namespace {

// ---------------------------------------------------------------- SHA-1

// The constant of each stage of twenty steps.
constexpr uint32_t sha1_constants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// One SHA-1 step. The five roles rotate from step to step; the callers
// rotate the arguments instead of moving the values.
template <int Stage>
inline void sha1_step(uint32_t a, uint32_t &b, uint32_t c, uint32_t d, uint32_t &e, uint32_t w)
{
    uint32_t f;
    if constexpr (Stage == 0)
        f = d ^ (b & (c ^ d));
    else if constexpr (Stage == 2)
        f = (b & c) | (d & (b | c));
    else
        f = b ^ c ^ d;
    e += std::rotl(a, 5) + f + sha1_constants[Stage] + w;
    b = std::rotl(b, 30);
}

// The message schedule is kept in a ring of sixteen words and extended as
// the steps consume it: a precomputed 80-word schedule invites the compiler
// to vectorise a recurrence whose distance is too short for it.
inline uint32_t sha1_word(uint32_t *w, int i)
{
    if (i < 16)
        return w[i];
    const uint32_t next = std::rotl(w[(i - 3) & 15] ^ w[(i - 8) & 15] ^ w[(i - 14) & 15] ^ w[i & 15], 1);
    w[i & 15] = next;
    return next;
}

template <int Stage>
inline void sha1_stage(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e, uint32_t *w)
{
    // Fully unrolled, every schedule index is a constant.
#pragma GCC unroll 4
    for (int i = 20 * Stage; i < 20 * Stage + 20; i += 5) {
        sha1_step<Stage>(a, b, c, d, e, sha1_word(w, i));
        sha1_step<Stage>(e, a, b, c, d, sha1_word(w, i + 1));
        sha1_step<Stage>(d, e, a, b, c, sha1_word(w, i + 2));
        sha1_step<Stage>(c, d, e, a, b, sha1_word(w, i + 3));
        sha1_step<Stage>(b, c, d, e, a, sha1_word(w, i + 4));
    }
}

void sha1_transform(uint32_t *state, const uint8_t *blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = ek::load_be32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        sha1_stage<0>(a, b, c, d, e, w);
        sha1_stage<1>(a, b, c, d, e, w);
        sha1_stage<2>(a, b, c, d, e, w);
        sha1_stage<3>(a, b, c, d, e, w);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

// ---------------------------------------------------------------- SHA-256

// The round constants are the first 32 bits of the fractional parts of the
// cube roots of the first 64 primes: floor(cbrt(p * 2^96)) mod 2^32. The
// cubes, below 2^108, are formed in two 64-bit words so that no 128-bit
// integer type is needed.
constexpr bool cube_at_most(uint64_t x, uint32_t p)  // x^3 <= p * 2^96, for x < 2^36
{
    const ek::UInt128 square = ek::multiply_wide(x, x);
    const ek::UInt128 low_part = ek::multiply_wide(square.low, x);
    const uint64_t high = low_part.high + square.high * x;
    const uint64_t limit = uint64_t{p} << 32;
    return high < limit || (high == limit && low_part.low == 0);
}

constexpr uint32_t cube_root_fraction(uint32_t p)
{
    uint64_t low = 0, high = uint64_t{1} << 36;  // cbrt(311 * 2^96) < 2^35
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        if (cube_at_most(mid, p))
            low = mid;
        else
            high = mid;
    }
    return static_cast<uint32_t>(low);
}

constexpr std::array<uint32_t, 64> build_round_constants()
{
    std::array<uint32_t, 64> k{};
    int found = 0;
    for (uint32_t candidate = 2; found < 64; ++candidate) {
        bool prime = true;
        for (uint32_t d = 2; d * d <= candidate; ++d)
            if (candidate % d == 0)
                prime = false;
        if (prime)
            k[found++] = cube_root_fraction(candidate);
    }
    return k;
}

constexpr std::array<uint32_t, 64> round_constants = build_round_constants();
static_assert(round_constants[0] == 0x428A2F98 && round_constants[63] == 0xC67178F2);

// One SHA-256 step; as with SHA-1 the callers rotate the roles.
inline void sha256_step(uint32_t a, uint32_t b, uint32_t c, uint32_t &d, uint32_t e, uint32_t f, uint32_t g,
                        uint32_t &h, uint32_t k_plus_w)
{
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choose = g ^ (e & (f ^ g));
    const uint32_t t1 = h + s1 + choose + k_plus_w;
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) | (c & (a | b));
    d += t1;
    h = t1 + s0 + majority;
}

// The schedule in a ring of sixteen words, as for SHA-1.
inline uint32_t sha256_word(uint32_t *w, int i)
{
    if (i < 16)
        return w[i];
    const uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
    const uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
    const uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
    const uint32_t next = w[i & 15] + s0 + w[(i - 7) & 15] + s1;
    w[i & 15] = next;
    return next;
}

void sha256_transform(uint32_t *state, const uint8_t *blocks, size_t count)
{
    const uint32_t *k = round_constants.data();
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = ek::load_be32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) {
            sha256_step(a, b, c, d, e, f, g, h, k[i] + sha256_word(w, i));
            sha256_step(h, a, b, c, d, e, f, g, k[i + 1] + sha256_word(w, i + 1));
            sha256_step(g, h, a, b, c, d, e, f, k[i + 2] + sha256_word(w, i + 2));
            sha256_step(f, g, h, a, b, c, d, e, k[i + 3] + sha256_word(w, i + 3));
            sha256_step(e, f, g, h, a, b, c, d, k[i + 4] + sha256_word(w, i + 4));
            sha256_step(d, e, f, g, h, a, b, c, k[i + 5] + sha256_word(w, i + 5));
            sha256_step(c, d, e, f, g, h, a, b, k[i + 6] + sha256_word(w, i + 6));
            sha256_step(b, c, d, e, f, g, h, a, k[i + 7] + sha256_word(w, i + 7));
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// ---------------------------------------------------------------- variants

struct Variant {
    int bits;
    uint8_t digest_words;
    ek::ShaKernel transform;
    ek::KernelEntry<ek::ShaKernel> ek::KernelTable::*kernel;
    uint32_t initial[8];
};

constexpr Variant variants[] = {
    {160, 5, sha1_transform, &ek::KernelTable::sha1, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}},
    {224, 7, sha256_transform, &ek::KernelTable::sha256,
     {0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4}},
    {256, 8, sha256_transform, &ek::KernelTable::sha256,
     {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19}},
};

// The kernel is chosen when a message starts, from the flags in force then.
int init(EKSHA *ctx, int bits)
{
    for (const Variant &v : variants) {
        if (v.bits != bits)
            continue;
        ctx->digest_words = v.digest_words;
        ctx->byte_count = 0;
        std::memcpy(ctx->state, v.initial, sizeof(ctx->state));
        const ek::ShaKernel kernel = (ek::kernels().*v.kernel).get();
        ctx->transform = kernel ? kernel : v.transform;
        return 0;
    }
    return -1;
}

void update(EKSHA *ctx, const uint8_t *src, size_t len)
{
    ek::hash_update(ctx->byte_count, ctx->block, src, len,
                    [ctx](const uint8_t *blocks, size_t count) { ctx->transform(ctx->state, blocks, count); });
}

void final(EKSHA *ctx, uint8_t *dst)
{
    ek::hash_pad(ctx->byte_count, ctx->block, true,
                 [ctx](const uint8_t *blocks, size_t count) { ctx->transform(ctx->state, blocks, count); });
    for (int i = 0; i < ctx->digest_words; ++i)
        ek::store_be32(dst + 4 * i, ctx->state[i]);
}

}  // namespace

const uint32_t *ek::sha1_round_constants()
{
    return sha1_constants;
}

const uint32_t *ek::sha256_round_constants()
{
    return round_constants.data();
}

extern "C" {

EK_API extern const int ek_sha_size = sizeof(EKSHA);

EK_API int ek_sha_init(EKSHA *ctx, int bits)
{
    if (!ctx)
        return -1;
    return init(ctx, bits);
}

EK_API void ek_sha_update(EKSHA *ctx, const uint8_t *src, unsigned int len)
{
    update(ctx, src, len);
}

EK_API void ek_sha_final(EKSHA *ctx, uint8_t *dst)
{
    final(ctx, dst);
}

}  // extern "C"
