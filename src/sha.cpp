// SHA-1, SHA-224 and SHA-256.

#include "ekutil/sha.h"

#include <array>
#include <bit>
#include <cstring>

#include "internal/byte_order.h"

struct EKSHA {
    uint8_t digest_words;  // 5, 7 or 8
    uint64_t byte_count;   // bytes fed so far, padding included
    uint8_t block[64];     // pending input at byte_count mod 64
    uint32_t state[8];     // chaining words; SHA-1 uses five
    void (*transform)(uint32_t *state, const uint8_t *block);
};

namespace {

// ---------------------------------------------------------------- SHA-1

void sha1_transform(uint32_t *state, const uint8_t *block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = ek::load_be32(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = d ^ (b & (c ^ d));
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (d & (b | c));
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// ---------------------------------------------------------------- SHA-256

// The round constants are the first 32 bits of the fractional parts of the
// cube roots of the first 64 primes: floor(cbrt(p * 2^96)) mod 2^32.
constexpr uint64_t integer_cube_root(unsigned __int128 n)
{
    uint64_t low = 0, high = uint64_t{1} << 36;  // cbrt(311 * 2^96) < 2^35
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        const unsigned __int128 cube = static_cast<unsigned __int128>(mid) * mid * mid;
        if (cube <= n)
            low = mid;
        else
            high = mid;
    }
    return low;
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
            k[found++] = static_cast<uint32_t>(integer_cube_root(static_cast<unsigned __int128>(candidate) << 96));
    }
    return k;
}

constexpr std::array<uint32_t, 64> round_constants = build_round_constants();
static_assert(round_constants[0] == 0x428A2F98 && round_constants[63] == 0xC67178F2);

void sha256_transform(uint32_t *state, const uint8_t *block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = ek::load_be32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const uint32_t choose = g ^ (e & (f ^ g));
        const uint32_t t1 = h + s1 + choose + round_constants[i] + w[i];
        const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const uint32_t majority = (a & b) | (c & (a | b));
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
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

// ---------------------------------------------------------------- variants

struct Variant {
    int bits;
    uint8_t digest_words;
    void (*transform)(uint32_t *, const uint8_t *);
    uint32_t initial[8];
};

const Variant variants[] = {
    {160, 5, sha1_transform, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}},
    {224, 7, sha256_transform,
     {0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4}},
    {256, 8, sha256_transform,
     {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19}},
};

int init(EKSHA *ctx, int bits)
{
    for (const Variant &v : variants) {
        if (v.bits != bits)
            continue;
        ctx->digest_words = v.digest_words;
        ctx->byte_count = 0;
        std::memcpy(ctx->state, v.initial, sizeof(ctx->state));
        ctx->transform = v.transform;
        return 0;
    }
    return -1;
}

// Whole blocks of the caller's input are compressed where they lie; only a
// partial block at either end goes through the context's block.
void update(EKSHA *ctx, const uint8_t *src, size_t len)
{
    const size_t used = ctx->byte_count & 63;
    ctx->byte_count += len;
    if (used + len < 64) {
        if (len)
            std::memcpy(ctx->block + used, src, len);
        return;
    }
    size_t i = 64 - used;
    std::memcpy(ctx->block + used, src, i);
    ctx->transform(ctx->state, ctx->block);
    for (; i + 63 < len; i += 64)
        ctx->transform(ctx->state, src + i);
    if (len > i)
        std::memcpy(ctx->block, src + i, len - i);
}

void final(EKSHA *ctx, uint8_t *dst)
{
    const uint64_t bit_length = ctx->byte_count * 8;
    static const uint8_t padding[64] = {0x80};
    update(ctx, padding, ((55 - ctx->byte_count) & 63) + 1);
    uint8_t length_bytes[8];
    ek::store_be64(length_bytes, bit_length);
    update(ctx, length_bytes, 8);
    for (int i = 0; i < ctx->digest_words; ++i)
        ek::store_be32(dst + 4 * i, ctx->state[i]);
}

}  // namespace

extern "C" {

// Declared with default visibility in the header.
extern const int ek_sha_size = sizeof(EKSHA);

EK_API int ek_sha_init(EKSHA *ctx, int bits)
{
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
