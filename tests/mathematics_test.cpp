// Rescaling, timestamp comparison, wrapping difference and gcd, checked
// against exact 128-bit arithmetic on many generated inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>

#include "ekutil/mathematics.h"
#include "int128.h"
#include "internal/wide_arith.h"

namespace {

constexpr int all_modes[] = {EK_ROUND_ZERO, EK_ROUND_AWAY, EK_ROUND_FLOOR, EK_ROUND_CEIL, EK_ROUND_NEAREST};

// Every implementation of rescaling in the library: the exported function
// and both internal paths.
int64_t (*const rescalers[])(int64_t, int64_t, int64_t, int) = {
    [](int64_t a, int64_t b, int64_t c, int rnd) { return ek_rescale_rnd(a, b, c, static_cast<EKRounding>(rnd)); },
    ek::rescale_rnd_portable,
    ek::rescale_rnd_wide,
};

// a * b / c rounded by its meaning: ZERO truncates, AWAY rounds the magnitude
// up, FLOOR and CEIL round toward minus and plus infinity, NEAREST rounds
// halves away from zero (adding floor(c/2) to the magnitude). Other values
// act as their two lowest bits. Exact in 128 bits for a, b, c below 2^63.
i128 reference_rescale(int64_t a, int64_t b, int64_t c, int rnd)
{
    const bool negative = a < 0;
    const u128 product = static_cast<u128>(ek::magnitude(a)) * static_cast<u128>(b);
    const u128 down = product / static_cast<u128>(c);
    const bool inexact = product % static_cast<u128>(c) != 0;
    u128 magnitude;
    if (rnd == EK_ROUND_NEAREST) {
        magnitude = (product + static_cast<u128>(c / 2)) / static_cast<u128>(c);
    } else {
        bool up;
        switch (rnd & 3) {
        case EK_ROUND_ZERO: up = false; break;
        case EK_ROUND_AWAY: up = true; break;
        case EK_ROUND_FLOOR: up = negative; break;
        default: up = !negative; break;
        }
        magnitude = down + (up && inexact ? 1 : 0);
    }
    return negative ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude);
}

// A value of a random bit length below max_bits: small, mid-sized and large
// values are all common, and so are the edges of each length.
int64_t random_magnitude(std::mt19937_64 &rng, int max_bits)
{
    const int bits = static_cast<int>(rng() % (max_bits + 1));
    if (bits == 0)
        return 0;
    const uint64_t top = uint64_t{1} << (bits - 1);
    switch (rng() % 8) {
    case 0: return static_cast<int64_t>(top);
    case 1: return static_cast<int64_t>(top | (top - 1));
    default: return static_cast<int64_t>(top | (rng() & (top - 1)));
    }
}

TEST(Gcd, SignsAndZeros)
{
    struct Case {
        int64_t a, b, gcd;
    };
    const Case cases[] = {
        {12, 18, 6}, {-4, 6, 2}, {4, -6, -2}, {0, 0, 0}, {-5, 0, -5}, {0, 7, 7},
        {INT64_MIN, 0, INT64_MIN}, {INT64_MIN, -1, -1}, {INT64_MAX, INT64_MIN, -1},
        {INT64_MIN, INT64_MIN, INT64_MIN}, {INT64_MIN, 1LL << 40, 1LL << 40},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ek_gcd(c.a, c.b), c.gcd) << c.a << ", " << c.b;
}

TEST(Gcd, MagnitudeMatchesStandardGcd)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 100000; ++i) {
        int64_t a = random_magnitude(rng, 62), b = random_magnitude(rng, 62);
        const int64_t common = random_magnitude(rng, 20) + 1;
        if (rng() & 1)
            a = a / common * common, b = b / common * common;
        if (rng() & 1)
            a = -a;
        if (rng() & 1)
            b = -b;
        const int64_t g = ek_gcd(a, b);
        EXPECT_EQ(g < 0 ? -g : g, std::gcd(a, b)) << a << ", " << b;
    }
}

TEST(Rescale, RoundingTables)
{
    struct Case {
        int64_t a, b, c;
        int rnd;
        int64_t result;
    };
    const Case cases[] = {
        {7, 1, 2, EK_ROUND_ZERO, 3}, {-7, 1, 2, EK_ROUND_ZERO, -3}, {5, 1, 2, EK_ROUND_ZERO, 2},
        {-5, 1, 2, EK_ROUND_ZERO, -2}, {7, 1, 2, EK_ROUND_AWAY, 4}, {-7, 1, 2, EK_ROUND_AWAY, -4},
        {5, 1, 2, EK_ROUND_AWAY, 3}, {-5, 1, 2, EK_ROUND_AWAY, -3}, {7, 1, 2, EK_ROUND_FLOOR, 3},
        {-7, 1, 2, EK_ROUND_FLOOR, -4}, {5, 1, 2, EK_ROUND_FLOOR, 2}, {-5, 1, 2, EK_ROUND_FLOOR, -3},
        {7, 1, 2, EK_ROUND_CEIL, 4}, {-7, 1, 2, EK_ROUND_CEIL, -3}, {5, 1, 2, EK_ROUND_CEIL, 3},
        {-5, 1, 2, EK_ROUND_CEIL, -2}, {7, 1, 2, EK_ROUND_NEAREST, 4}, {-7, 1, 2, EK_ROUND_NEAREST, -4},
        {5, 1, 2, EK_ROUND_NEAREST, 3}, {-5, 1, 2, EK_ROUND_NEAREST, -3},
        {1, 1, 3, EK_ROUND_NEAREST, 0}, {-1, 1, 3, EK_ROUND_NEAREST, 0}, {2, 1, 3, EK_ROUND_NEAREST, 1},
        {-2, 1, 3, EK_ROUND_NEAREST, -1}, {1, 1, 3, EK_ROUND_CEIL, 1}, {-1, 1, 3, EK_ROUND_CEIL, 0},
        {2, 1, 3, EK_ROUND_CEIL, 1}, {-2, 1, 3, EK_ROUND_CEIL, 0}, {1, 1, 3, EK_ROUND_FLOOR, 0},
        {-1, 1, 3, EK_ROUND_FLOOR, -1}, {2, 1, 3, EK_ROUND_FLOOR, 0}, {-2, 1, 3, EK_ROUND_FLOOR, -1},
        // Products beyond 64 bits with results that fit.
        {1LL << 62, 1LL << 40, 1LL << 40, EK_ROUND_NEAREST, 1LL << 62},
        {1000000000000000LL, 10000000000LL, 3000000000LL, EK_ROUND_FLOOR, 3333333333333333LL},
        {INT64_MAX, INT64_MAX, INT64_MAX, EK_ROUND_ZERO, INT64_MAX},
        {-INT64_MAX, INT64_MAX, INT64_MAX, EK_ROUND_AWAY, -INT64_MAX},
        {INT64_MAX, INT64_MAX - 1, INT64_MAX, EK_ROUND_CEIL, INT64_MAX - 1},
        // Values of the rounding mode other than the five: their two lowest bits.
        {7, 1, 2, 4, 3}, {7, 1, 2, 6, 3}, {-7, 1, 2, 6, -4}, {7, 1, 2, 7, 4}, {-7, 1, 2, 7, -3},
        // Any int a C caller may pass, flag bits above the mode included.
        {7, 1, 2, 8192 | EK_ROUND_NEAREST, 4}, {-7, 1, 2, 8192 | EK_ROUND_NEAREST, -4},
        {7, 1, 2, 8192 | EK_ROUND_FLOOR, 3}, {-7, 1, 2, 8192 | EK_ROUND_FLOOR, -4},
        {7, 1, 2, -1, 4}, {-7, 1, 2, -1, -3}, {7, 1, 2, INT32_MIN, 3}, {-7, 1, 2, INT32_MIN, -3},
    };
    for (const Case &c : cases)
        for (auto rescale : rescalers)
            EXPECT_EQ(rescale(c.a, c.b, c.c, c.rnd), c.result)
                << c.a << " * " << c.b << " / " << c.c << " mode " << c.rnd;

    for (int rnd : all_modes)
        for (auto rescale : rescalers) {
            EXPECT_EQ(rescale(0, 12345, 678, rnd), 0);
            EXPECT_EQ(rescale(0, INT64_MAX, 3, rnd), 0);
        }
    EXPECT_EQ(ek_rescale(10, 3, 4), 8);
    EXPECT_EQ(ek_rescale(-10, 3, 4), -8);
    EXPECT_EQ(ek_rescale_q(90000, EKRational{1, 90000}, EKRational{1, 1000}), 1000);
    EXPECT_EQ(ek_rescale_q(-3, EKRational{1, 2}, EKRational{1, 4}), -6);
}

// Inside the contract every path gives the exactly rounded quotient.
TEST(Rescale, MatchesExactArithmetic)
{
    std::mt19937_64 rng(2);
    int checked = 0;
    while (checked < 400000) {
        int64_t a = random_magnitude(rng, 63);
        const int64_t b = random_magnitude(rng, 63);
        const int64_t c = std::max<int64_t>(1, random_magnitude(rng, 63));
        if (a == INT64_MIN)
            continue;
        if (rng() & 1)
            a = -a;
        const int rnd = static_cast<int>(rng() % 8);
        const i128 expected = reference_rescale(a, b, c, rnd);
        if (expected > INT64_MAX || expected < -INT64_MAX)
            continue;
        ++checked;
        for (auto rescale : rescalers)
            ASSERT_EQ(rescale(a, b, c, rnd), static_cast<int64_t>(expected))
                << a << " * " << b << " / " << c << " mode " << rnd;
    }
}

// The edges where the 64-bit paths hand over to the 128-bit one.
TEST(Rescale, PathBoundaries)
{
    const int64_t edges[] = {0, 1, 2, 3, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF,
                             0x100000000, (1LL << 62) - 1, 1LL << 62, INT64_MAX - 1, INT64_MAX};
    for (int64_t a : edges)
        for (int64_t b : edges)
            for (int64_t c : edges) {
                if (c == 0)
                    continue;
                for (int sign : {1, -1})
                    for (int rnd : all_modes) {
                        const i128 expected = reference_rescale(sign * a, b, c, rnd);
                        if (expected > INT64_MAX || expected < -INT64_MAX)
                            continue;
                        for (auto rescale : rescalers)
                            ASSERT_EQ(rescale(sign * a, b, c, rnd), static_cast<int64_t>(expected))
                                << sign * a << " * " << b << " / " << c << " mode " << rnd;
                    }
            }
}

// Outside the contract the call returns without trapping (the sanitizer run
// checks that no undefined behaviour occurs) and both paths still agree.
TEST(Rescale, OutsideContractIsDefinedAndPathsAgree)
{
    const int64_t hostile[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX, -0x80000000LL, 0x80000000LL};
    for (int64_t a : hostile)
        for (int64_t b : hostile)
            for (int64_t c : hostile)
                for (int rnd : {0, 1, 2, 3, 5, -1, 0x7FFFFFFF}) {
                    const int64_t portable = ek::rescale_rnd_portable(a, b, c, rnd);
                    EXPECT_EQ(ek::rescale_rnd_wide(a, b, c, rnd), portable);
                    if (c <= 0) {
                        EXPECT_EQ(portable, INT64_MIN);
                    }
                }

    std::mt19937_64 rng(3);
    for (int i = 0; i < 200000; ++i) {
        const int64_t a = static_cast<int64_t>(rng()), b = static_cast<int64_t>(rng() >> (rng() % 64));
        const int64_t c = static_cast<int64_t>(rng() >> (rng() % 64));
        const int rnd = static_cast<int>(rng() % 8);
        ASSERT_EQ(ek::rescale_rnd_wide(a, b, c, rnd), ek::rescale_rnd_portable(a, b, c, rnd))
            << a << " * " << b << " / " << c << " mode " << rnd;
    }
}

// Quotients on either side of 2^63 (the largest result inside the contract)
// and 2^64 (the largest a 128-by-64 division can give): every rescaler
// gives the exact result below 2^63 and the same bits as the portable path
// above it, and none traps.
TEST(Rescale, QuotientsAtTheEdgesOf64Bits)
{
    const int64_t divisors[] = {3, 1000, 0x7FFFFFFF, 0x80000000LL, (int64_t{1} << 40) + 7, INT64_MAX / 3, INT64_MAX};
    for (int64_t c : divisors)
        for (int shift : {63, 64})
            for (int64_t delta : {-2, -1, 0, 1, 2}) {
                // b = c + d, so a = 2^shift * c / b puts the quotient at 2^shift.
                for (int64_t d : {int64_t{1}, int64_t{5}, c / 2 + 1}) {
                    if (d > INT64_MAX - c)
                        continue;
                    const int64_t b = c + d;
                    const i128 a_wide = ((static_cast<i128>(1) << shift) * c) / b + delta;
                    if (a_wide > INT64_MAX || a_wide < 1)
                        continue;
                    const auto a = static_cast<int64_t>(a_wide);
                    for (int sign : {1, -1})
                        for (int rnd : all_modes) {
                            const int64_t portable = ek::rescale_rnd_portable(sign * a, b, c, rnd);
                            const i128 expected = reference_rescale(sign * a, b, c, rnd);
                            if (expected <= INT64_MAX && expected >= -INT64_MAX) {
                                ASSERT_EQ(portable, static_cast<int64_t>(expected));
                            }
                            for (auto rescale : rescalers)
                                ASSERT_EQ(rescale(sign * a, b, c, rnd), portable)
                                    << sign * a << " * " << b << " / " << c << " mode " << rnd;
                        }
                }
            }
}

int sign_of(i128 v)
{
    return (v > 0) - (v < 0);
}

TEST(CompareTs, Examples)
{
    EXPECT_EQ(ek_compare_ts(1, {1, 2}, 2, {1, 4}), 0);
    EXPECT_EQ(ek_compare_ts(3, {1, 1000}, 1, {1, 90}), -1);
    EXPECT_EQ(ek_compare_ts(1, {1, 90}, 3, {1, 1000}), 1);
    // Near 2^62 with large time-base terms: the rescaling branch.
    const int64_t big = 1LL << 62;
    EXPECT_EQ(ek_compare_ts(big, {1001, 30000}, big, {1001, 30000}), 0);
    EXPECT_EQ(ek_compare_ts(big, {1001, 30000}, big + 1, {1001, 30000}), -1);
    EXPECT_EQ(ek_compare_ts(big, {1, 2147483647}, big - 1, {1, 2147483646}), -1);
    EXPECT_EQ(ek_compare_ts(big, {1, 2147483646}, big + 1, {1, 2147483647}), 1);
    EXPECT_EQ(ek_compare_ts(big, {2147483647, 1}, 1, {1, 2147483647}), 1);
    EXPECT_EQ(ek_compare_ts(INT64_MIN, {1, 90000}, -1, {1, 1000}), -1);
    EXPECT_EQ(ek_compare_ts(INT64_MIN, {1, 1}, INT64_MIN, {1, 1}), 0);
    EXPECT_EQ(ek_compare_ts(INT64_MAX, {3, 1}, INT64_MIN, {3, 1}), 1);
}

// The result is the sign of the exact cross-product difference for every
// input, negative timestamps and time bases included.
TEST(CompareTs, MatchesExactCrossProducts)
{
    std::mt19937_64 rng(4);
    for (int i = 0; i < 300000; ++i) {
        int64_t ts_a = random_magnitude(rng, 63), ts_b = random_magnitude(rng, 63);
        if (rng() & 1)
            ts_a = -ts_a;
        if (rng() % 4 == 0)
            ts_b = static_cast<int64_t>(static_cast<uint64_t>(ts_a) + rng() % 3 - 1);  // wraps at the ends
        else if (rng() & 1)
            ts_b = -ts_b;
        auto random_base = [&rng]() {
            EKRational q = {static_cast<int32_t>(random_magnitude(rng, 31)),
                            static_cast<int32_t>(random_magnitude(rng, 31))};
            if (rng() % 8 == 0)
                q.num = -q.num;
            return q;
        };
        const EKRational tb_a = random_base();
        const EKRational tb_b = rng() % 4 == 0 ? tb_a : random_base();
        const i128 x = static_cast<i128>(ts_a) * (static_cast<int64_t>(tb_a.num) * tb_b.den);
        const i128 y = static_cast<i128>(ts_b) * (static_cast<int64_t>(tb_b.num) * tb_a.den);
        ASSERT_EQ(ek_compare_ts(ts_a, tb_a, ts_b, tb_b), sign_of(x - y))
            << ts_a << " * " << tb_a.num << "/" << tb_a.den << " vs " << ts_b << " * " << tb_b.num << "/"
            << tb_b.den;
    }
}

TEST(CompareMod, WrappingDifference)
{
    const uint64_t two32 = 1ULL << 32;
    EXPECT_EQ(ek_compare_mod(1, two32 - 1, two32), 2);
    EXPECT_EQ(ek_compare_mod(two32 - 1, 1, two32), -2);
    EXPECT_EQ(ek_compare_mod(1ULL << 31, 0, two32), 1LL << 31);
    EXPECT_EQ(ek_compare_mod(0, 1ULL << 31, two32), 1LL << 31);
    EXPECT_EQ(ek_compare_mod(5, 5, 1), 0);
    EXPECT_EQ(ek_compare_mod(3, 5, 0), -2);

    // The result is congruent to a - b and lies in (-mod/2, mod/2].
    std::mt19937_64 rng(5);
    for (int i = 0; i < 100000; ++i) {
        const int bits = static_cast<int>(rng() % 64);
        const uint64_t mod = uint64_t{1} << bits;
        const uint64_t a = rng(), b = rng();
        const int64_t d = ek_compare_mod(a, b, mod);
        ASSERT_EQ((static_cast<uint64_t>(d) - (a - b)) & (mod - 1), 0u);
        ASSERT_TRUE(static_cast<i128>(d) * 2 > -static_cast<i128>(mod) && static_cast<i128>(d) * 2 <= static_cast<i128>(mod))
            << a << " - " << b << " mod " << mod;
    }
}

#if defined(__SIZEOF_INT128__)
// The portable stand-in that 32-bit targets use for the oracles above gives
// the compiler's results: products, quotients and remainders of both signs,
// with operands near the limits of 64 and 128 bits.
TEST(Int128StandIn, MatchesTheCompilersIntegers)
{
    using wide::PortableInt128;
    using wide::PortableUInt128;
    auto same = [](PortableInt128 p, i128 n) {
        return p.high() == static_cast<uint64_t>(static_cast<u128>(n) >> 64) && p.low() == static_cast<uint64_t>(n);
    };
    std::mt19937_64 rng(128);
    const int64_t edges[] = {0, 1, -1, 2, -2, INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1, 1000000007};
    for (int i = 0; i < 20000; ++i) {
        const int64_t a = i < 100 ? edges[i % 10] : static_cast<int64_t>(rng() >> (rng() % 64));
        const int64_t b = i < 100 ? edges[i / 10] : static_cast<int64_t>(rng() >> (rng() % 64));
        const int64_t c = static_cast<int64_t>(rng() >> (rng() % 64)) | 1;
        const i128 n = static_cast<i128>(a) * b, m = (i % 2 ? -n : n) + c;
        const PortableInt128 p = PortableInt128(a) * b, q = (i % 2 ? -p : p) + c;
        ASSERT_TRUE(same(p, n)) << a << " * " << b;
        ASSERT_TRUE(same(q, m)) << a << " * " << b;
        ASSERT_TRUE(same(q / c, m / c)) << q << " / " << c;
        ASSERT_TRUE(same(q % c, m % c)) << q << " % " << c;
        ASSERT_TRUE(same(q / -c, m / -c)) << q << " / " << -c;
        ASSERT_EQ(q < p, m < n);
        ASSERT_EQ(q == p, m == n);
        const int shift = i % 128;
        ASSERT_TRUE(same(q << shift, static_cast<i128>(static_cast<u128>(m) << shift))) << q << " << " << shift;
        const PortableUInt128 u(q);
        const u128 v = static_cast<u128>(m);
        ASSERT_TRUE(same(PortableInt128(u / PortableUInt128(uint64_t(c))), static_cast<i128>(v / static_cast<uint64_t>(c))));
        ASSERT_EQ(u < PortableUInt128(p), v < static_cast<u128>(n));
    }
}
#endif

}  // namespace
