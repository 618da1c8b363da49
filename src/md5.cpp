// The MD5 message digest.

#include "ekutil/md5.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "internal/byte_order.h"

// The 64-bit count is 8-byte aligned on every target, as the i386 ABI would
// not have it, so the record has one layout everywhere.
struct EKMD5 {
    alignas(8) uint64_t byte_count;  // bytes fed so far, padding included
    uint8_t block[64];    // pending input at byte_count mod 64
    uint32_t abcd[4];     // chaining words in the order D, C, B, A
};

namespace {

enum { D, C, B, A };

using AdditiveConstants = std::array<uint32_t, 64>;

// floor(|sin(i + 1)| * 2^32): a double carries enough precision for every
// one of the 64 values to come out exact.
const AdditiveConstants &additive_constants()
{
    static const AdditiveConstants table = [] {
        AdditiveConstants t{};
        for (int i = 0; i < 64; ++i)
            t[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
        return t;
    }();
    return table;
}

constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

template <int Round>
inline uint32_t mix(uint32_t b, uint32_t c, uint32_t d)
{
    if constexpr (Round == 0)
        return d ^ (b & (c ^ d));
    else if constexpr (Round == 1)
        return c ^ (d & (b ^ c));
    else if constexpr (Round == 2)
        return b ^ c ^ d;
    else
        return c ^ (b | ~d);
}

// Message-word order of each round: step i of round r reads word
// (first + stride * i) mod 16.
constexpr int word_index(int round, int i)
{
    constexpr int first[4] = {0, 1, 5, 0};
    constexpr int stride[4] = {1, 5, 3, 7};
    return (first[round] + stride[round] * i) & 15;
}

template <int Round>
inline void run_round(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x, const uint32_t *k)
{
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = a + mix<Round>(b, c, d) + x[word_index(Round, i)] + k[Round * 16 + i];
        a = d;
        d = c;
        c = b;
        b = b + std::rotl(t, shifts[Round][i & 3]);
    }
}

void compress(uint32_t abcd[4], const uint8_t *block, const uint32_t *k)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = ek::load_le32(block + 4 * i);
    uint32_t a = abcd[A], b = abcd[B], c = abcd[C], d = abcd[D];
    run_round<0>(a, b, c, d, x, k);
    run_round<1>(a, b, c, d, x, k);
    run_round<2>(a, b, c, d, x, k);
    run_round<3>(a, b, c, d, x, k);
    abcd[A] += a;
    abcd[B] += b;
    abcd[C] += c;
    abcd[D] += d;
}

void init(EKMD5 *ctx)
{
    ctx->byte_count = 0;
    ctx->abcd[A] = 0x67452301;
    ctx->abcd[B] = 0xEFCDAB89;
    ctx->abcd[C] = 0x98BADCFE;
    ctx->abcd[D] = 0x10325476;
}

// Every byte passes through the context's block; whole blocks are moved in
// one copy each.
void update(EKMD5 *ctx, const uint8_t *src, size_t len)
{
    if (len == 0)
        return;
    const uint32_t *k = additive_constants().data();
    size_t used = ctx->byte_count & 63;
    ctx->byte_count += len;
    while (len > 0) {
        const size_t n = len < 64 - used ? len : 64 - used;
        std::memcpy(ctx->block + used, src, n);
        src += n;
        len -= n;
        used += n;
        if (used == 64) {
            compress(ctx->abcd, ctx->block, k);
            used = 0;
        }
    }
}

void final(EKMD5 *ctx, uint8_t *dst)
{
    const uint64_t bit_length = ctx->byte_count * 8;
    static const uint8_t padding[64] = {0x80};
    update(ctx, padding, ((55 - ctx->byte_count) & 63) + 1);
    uint8_t length_bytes[8];
    for (int i = 0; i < 8; ++i)
        length_bytes[i] = static_cast<uint8_t>(bit_length >> (8 * i));
    update(ctx, length_bytes, 8);
    ek::store_le32(dst + 0, ctx->abcd[A]);
    ek::store_le32(dst + 4, ctx->abcd[B]);
    ek::store_le32(dst + 8, ctx->abcd[C]);
    ek::store_le32(dst + 12, ctx->abcd[D]);
}

}  // namespace

extern "C" {

// Declared with default visibility in the header.
extern const int ek_md5_size = sizeof(EKMD5);

EK_API void ek_md5_init(EKMD5 *ctx)
{
    init(ctx);
}

EK_API void ek_md5_update(EKMD5 *ctx, const uint8_t *src, int len)
{
    if (len > 0)
        update(ctx, src, static_cast<size_t>(len));
}

EK_API void ek_md5_final(EKMD5 *ctx, uint8_t *dst)
{
    final(ctx, dst);
}

EK_API void ek_md5_sum(uint8_t *dst, const uint8_t *src, int len)
{
    EKMD5 ctx;
    init(&ctx);
    if (len > 0)
        update(&ctx, src, static_cast<size_t>(len));
    final(&ctx, dst);
}

}  // extern "C"
