// The MD5 message digest.

#include "ekutil/md5.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "internal/block_hash.h"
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

// ---------------------------------------------------------------- constants

// The additive constants are floor(|sin(i + 1)| * 2^32). sin is no constant
// expression, so they are derived here in double-double arithmetic (a value
// hi + lo, about 106 bits), far more than the 32 bits after the point that
// each needs, however close to 0 the sine.
struct Wide {
    double hi, lo;
};

constexpr Wide quick_two_sum(double a, double b)  // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

constexpr Wide two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The exact product as a pair, by splitting each factor into 26-bit halves.
constexpr Wide two_product(double a, double b)
{
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double ta = splitter * a, tb = splitter * b;
    const double a_hi = ta - (ta - a), a_lo = a - a_hi;
    const double b_hi = tb - (tb - b), b_lo = b - b_hi;
    const double p = a * b;
    return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

constexpr Wide operator+(Wide a, Wide b)
{
    Wide s = two_sum(a.hi, b.hi);
    const Wide t = two_sum(a.lo, b.lo);
    s = quick_two_sum(s.hi, s.lo + t.hi);
    return quick_two_sum(s.hi, s.lo + t.lo);
}

constexpr Wide operator-(Wide a)
{
    return {-a.hi, -a.lo};
}

constexpr Wide operator*(Wide a, Wide b)
{
    const Wide p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a / d for a small integer d, by three rounds of long division.
constexpr Wide operator/(Wide a, double d)
{
    const double q1 = a.hi / d;
    Wide r = a + -Wide(two_product(q1, d));
    const double q2 = r.hi / d;
    r = r + -Wide(two_product(q2, d));
    return quick_two_sum(q1, q2) + Wide{r.hi / d, 0};
}

// atan(1 / m) by its series.
constexpr Wide arctan_of_inverse(double m)
{
    Wide power = Wide{1, 0} / m, sum{0, 0};
    for (int k = 0; power.hi > 1e-40; ++k) {
        const Wide term = power / (2 * k + 1);
        sum = sum + (k % 2 ? -term : term);
        power = power / (m * m);
    }
    return sum;
}

// pi / 2 = 8 atan(1/5) - 2 atan(1/239).
constexpr Wide half_pi = Wide{8, 0} * arctan_of_inverse(5) + -(Wide{2, 0} * arctan_of_inverse(239));

// sin(n) for a whole n: reduced by the nearest multiple k of pi / 2 to r,
// |r| <= pi / 4, then sin or cos of r by its series, with the sign of the
// quadrant.
constexpr Wide sine(int n)
{
    const int k = static_cast<int>(n / half_pi.hi + 0.5);
    const Wide r = Wide{static_cast<double>(n), 0} + -(Wide{static_cast<double>(k), 0} * half_pi);
    const Wide r2 = r * r;
    const bool use_cosine = k % 2;
    Wide term = use_cosine ? Wide{1, 0} : r, sum{0, 0};
    for (int j = use_cosine ? 0 : 1; j < 60; j += 2) {
        sum = sum + term;
        term = -(term * r2) / ((j + 1) * (j + 2));
    }
    return k % 4 >= 2 ? -sum : sum;
}

using AdditiveConstants = std::array<uint32_t, 64>;

constexpr AdditiveConstants build_additive_constants()
{
    AdditiveConstants t{};
    for (int i = 0; i < 64; ++i) {
        Wide v = sine(i + 1);
        if (v.hi < 0)
            v = -v;
        v = {v.hi * 4294967296.0, v.lo * 4294967296.0};
        // hi is hi + lo rounded, so only an integral hi can have the floor below it.
        uint64_t whole = static_cast<uint64_t>(v.hi);
        if (static_cast<double>(whole) == v.hi && v.lo < 0)
            --whole;
        t[i] = static_cast<uint32_t>(whole);
    }
    return t;
}

constexpr AdditiveConstants additive_constants = build_additive_constants();
// The first, the smallest (sin 22 is near 0) and the last.
static_assert(additive_constants[0] == 0xD76AA478 && additive_constants[21] == 0x02441453 &&
              additive_constants[63] == 0xEB86D391);

// ---------------------------------------------------------------- rounds

constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Message-word order of each round: step i of round r reads word
// (first + stride * i) mod 16.
constexpr int word_index(int round, int i)
{
    constexpr int first[4] = {0, 1, 5, 0};
    constexpr int stride[4] = {1, 5, 3, 7};
    return (first[round] + stride[round] * i) & 15;
}

// One step: a becomes b + rotl(a + f(b, c, d) + x + k, s). b arrives last (it
// is the previous step's result), so everything without it is summed first
// and f is written to keep b's path short. G = (b & d) | (c & ~d) takes no
// bit from both terms, so the OR is a sum and c & ~d joins early.
template <int Round, int I>
inline void step(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, const uint32_t *x)
{
    constexpr uint32_t k = additive_constants[16 * Round + I];
    constexpr int s = shifts[Round][I & 3];
    const uint32_t t = a + (x[word_index(Round, I)] + k);
    if constexpr (Round == 0)
        a = b + std::rotl(t + (d ^ (b & (c ^ d))), s);
    else if constexpr (Round == 1)
        a = b + std::rotl(t + (c & ~d) + (b & d), s);
    else if constexpr (Round == 2)
        a = b + std::rotl(t + (b ^ (c ^ d)), s);
    else
        a = b + std::rotl(t + (c ^ (b | ~d)), s);
}

// Sixteen steps; the four roles rotate from step to step.
template <int Round, int... Quad>
inline void run_round(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x,
                      std::integer_sequence<int, Quad...>)
{
    ((step<Round, 4 * Quad>(a, b, c, d, x), step<Round, 4 * Quad + 1>(d, a, b, c, x),
      step<Round, 4 * Quad + 2>(c, d, a, b, x), step<Round, 4 * Quad + 3>(b, c, d, a, x)),
     ...);
}

// Compresses count consecutive 64-byte blocks.
void compress(uint32_t abcd[4], const uint8_t *blocks, size_t count)
{
    uint32_t a = abcd[A], b = abcd[B], c = abcd[C], d = abcd[D];
    for (; count > 0; --count, blocks += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = ek::load_le32(blocks + 4 * i);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        constexpr auto quads = std::make_integer_sequence<int, 4>();
        run_round<0>(a, b, c, d, x, quads);
        run_round<1>(a, b, c, d, x, quads);
        run_round<2>(a, b, c, d, x, quads);
        run_round<3>(a, b, c, d, x, quads);
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    abcd[A] = a;
    abcd[B] = b;
    abcd[C] = c;
    abcd[D] = d;
}

void init(EKMD5 *ctx)
{
    ctx->byte_count = 0;
    ctx->abcd[A] = 0x67452301;
    ctx->abcd[B] = 0xEFCDAB89;
    ctx->abcd[C] = 0x98BADCFE;
    ctx->abcd[D] = 0x10325476;
}

void update(EKMD5 *ctx, const uint8_t *src, size_t len)
{
    ek::hash_update(ctx->byte_count, ctx->block, src, len,
                    [ctx](const uint8_t *blocks, size_t count) { compress(ctx->abcd, blocks, count); });
}

void final(EKMD5 *ctx, uint8_t *dst)
{
    ek::hash_pad(ctx->byte_count, ctx->block, false,
                 [ctx](const uint8_t *blocks, size_t count) { compress(ctx->abcd, blocks, count); });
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
