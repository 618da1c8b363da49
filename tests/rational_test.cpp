// Reduction, arithmetic, conversion from double and nearness of rationals,
// checked against exhaustive search and exact 128-bit arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

#include "ekutil/rational.h"
#include "int128.h"

// Found by argument-dependent lookup, so it sits beside EKRational.
std::ostream &operator<<(std::ostream &out, EKRational q)
{
    return out << q.num << "/" << q.den;
}

namespace {

constexpr int32_t int32_max = 2147483647;

bool same(EKRational a, EKRational b)
{
    return a.num == b.num && a.den == b.den;
}

struct Reduced {
    int32_t num, den;
    int exact;
};

Reduced reduce(int64_t num, int64_t den, int64_t max)
{
    Reduced r;
    r.exact = ek_reduce(&r.num, &r.den, num, den, max);
    return r;
}

TEST(Reduce, Examples)
{
    struct Case {
        int64_t num, den, max;
        int32_t out_num, out_den;
        int exact;
    };
    const int64_t e12 = 1000000000000LL;
    const Case cases[] = {
        {3, 6, 100, 1, 2, 1}, {-3, 6, 100, -1, 2, 1}, {3, -6, 100, -1, 2, 1}, {-3, -6, 100, 1, 2, 1},
        {0, 5, 100, 0, 1, 1}, {5, 0, 100, 1, 0, 1}, {-5, 0, 100, -1, 0, 1}, {0, 0, 100, 0, 0, 1},
        {355, 113, 100, 22, 7, 0}, {314159265, 100000000, 1000, 355, 113, 0},
        {314159265, 100000000, int32_max, 62831853, 20000000, 1},
        {e12, 1, int32_max, int32_max, 1, 0}, {1, e12, int32_max, 0, 1, 0}, {-e12, 1, int32_max, -int32_max, 1, 0},
        {7, 3, 0, 0, 1, 0}, {7, 3, 1, 1, 1, 0}, {30000, 1001, int32_max, 30000, 1001, 1},
        // Magnitudes of 2^63 are the true values, not wrapped.
        {INT64_MIN, 1, int32_max, -int32_max, 1, 0}, {1, INT64_MIN, int32_max, 0, 1, 0},
        {INT64_MIN, INT64_MIN, 100, 1, 1, 1}, {INT64_MIN, 1LL << 62, 100, -2, 1, 1},
        {INT64_MAX, INT64_MAX - 1, 1000, 1, 1, 0},
        // Exactly halfway between the last convergent and the semiconvergent
        // the convergent stays: 1/2 gives 0/1 rather than 1/1, 3/4 gives 1/1
        // rather than 1/2.
        {1, 2, 1, 0, 1, 0}, {3, 4, 2, 1, 1, 0}, {-1, 2, 1, 0, 1, 0},
        // A negative bound admits no convergent; the semiconvergent step of
        // the walk then gives the bound itself.
        {3, 7, -5, -5, 1, 0}, {-3, 7, -5, 5, 1, 0},
    };
    for (const Case &c : cases) {
        const Reduced r = reduce(c.num, c.den, c.max);
        EXPECT_EQ(r.num, c.out_num) << c.num << "/" << c.den << " max " << c.max;
        EXPECT_EQ(r.den, c.out_den) << c.num << "/" << c.den << " max " << c.max;
        if (c.max <= int32_max) {
            EXPECT_EQ(r.exact, c.exact) << c.num << "/" << c.den << " max " << c.max;
        }
    }
}

// |p/q - n/d| compared exactly: the sign of |p*d - n*q| * q' - |p'*d - n*q'| * q.
i128 distance_numerator(int64_t p, int64_t q, int64_t n, int64_t d)
{
    const i128 diff = static_cast<i128>(p) * d - static_cast<i128>(n) * q;
    return diff < 0 ? -diff : diff;
}

bool nearer_or_equal(int64_t p, int64_t q, int64_t p2, int64_t q2, int64_t n, int64_t d)
{
    return distance_numerator(p, q, n, d) * q2 <= distance_numerator(p2, q2, n, d) * q;
}

// For small bounds every fraction within the bound can be tried: the result
// must be as near to num/den as the nearest of them, in lowest terms, and
// flagged exact exactly when it equals num/den.
TEST(Reduce, IsTheBestApproximationWithinTheBound)
{
    std::mt19937_64 rng(6);
    for (int i = 0; i < 30000; ++i) {
        const int64_t max = i < 25000 ? 1 + rng() % 64 : 1 + rng() % 1500;
        const int64_t num = static_cast<int64_t>(rng() >> (1 + rng() % 63));
        const int64_t den = 1 + static_cast<int64_t>(rng() >> (1 + rng() % 63));
        const Reduced r = reduce(num, den, max);
        ASSERT_GE(r.num, 0);
        ASSERT_LE(r.num, max);
        ASSERT_GE(r.den, 1);
        ASSERT_LE(r.den, max);
        ASSERT_EQ(std::gcd(r.num, r.den), 1) << r.num << "/" << r.den;
        ASSERT_EQ(r.exact, static_cast<i128>(r.num) * den == static_cast<i128>(num) * r.den);
        for (int64_t q = 1; q <= max; ++q) {
            const int64_t floor_p = static_cast<int64_t>(static_cast<i128>(num) * q / den);
            for (int64_t p : {floor_p, floor_p + 1}) {
                if (p > max)
                    continue;
                ASSERT_TRUE(nearer_or_equal(r.num, r.den, p, q, num, den))
                    << num << "/" << den << " max " << max << ": " << p << "/" << q << " is nearer than "
                    << r.num << "/" << r.den;
            }
        }
    }
}

// Results whose reduced terms fit are exact: the arithmetic operations
// against 128-bit products reduced by their gcd.
TEST(Arithmetic, ExactWhereTheReducedResultFits)
{
    std::mt19937_64 rng(7);
    auto random_term = [&rng]() {
        int32_t v = static_cast<int32_t>(rng() >> (33 + rng() % 31));
        return rng() & 1 ? -v : v;
    };
    int exact_results = 0;
    for (int i = 0; i < 200000; ++i) {
        const EKRational b = {random_term(), random_term()}, c = {random_term(), random_term()};
        if (b.den == 0 || c.den == 0 || c.num == 0)
            continue;
        struct Op {
            EKRational result;
            i128 num, den;
        };
        const i128 bn = b.num, bd = b.den, cn = c.num, cd = c.den;
        const Op ops[] = {
            {ek_mul_q(b, c), bn * cn, bd * cd},
            {ek_div_q(b, c), bn * cd, bd * cn},
            {ek_add_q(b, c), bn * cd + cn * bd, bd * cd},
            {ek_sub_q(b, c), bn * cd - cn * bd, bd * cd},
        };
        for (const Op &op : ops) {
            i128 num = op.num, den = op.den;
            if (den < 0)
                num = -num, den = -den;
            i128 g = std::gcd(static_cast<int64_t>(num < 0 ? -num : num), static_cast<int64_t>(den));
            if (g == 0)
                g = 1;
            num /= g;
            den /= g;
            if (num > int32_max || num < -int32_max || den > int32_max)
                continue;
            ++exact_results;
            ASSERT_TRUE(same(op.result, {static_cast<int32_t>(num), static_cast<int32_t>(den)}))
                << b << " op " << c << " gave " << op.result;
        }
    }
    EXPECT_GT(exact_results, 200000);
}

TEST(Arithmetic, InfinitiesAndUndefined)
{
    const EKRational inf = {1, 0}, minus_inf = {-1, 0}, undefined = {0, 0}, half = {1, 2};
    struct Case {
        EKRational result, expected;
    };
    const Case cases[] = {
        {ek_mul_q(inf, half), inf},
        {ek_mul_q(minus_inf, half), minus_inf},
        {ek_mul_q(inf, {0, 1}), undefined},
        {ek_div_q(half, {0, 1}), inf},
        {ek_div_q({-1, 2}, {0, 1}), minus_inf},
        {ek_div_q(half, inf), {0, 1}},
        {ek_add_q(inf, half), inf},
        {ek_add_q(inf, inf), undefined},
        {ek_mul_q(undefined, half), undefined},
        {ek_add_q({1, 3}, {1, 6}), half},
        {ek_sub_q({1, 3}, {1, 2}), {-1, 6}},
        {ek_mul_q({-2, 3}, {3, -4}), half},
        // The numerator is negated in 64 bits: -(-2^31) is 2^31, not -2^31.
        {ek_sub_q({0, 1}, {INT32_MIN, 1}), {int32_max, 1}},
        {ek_sub_q({1, 1}, {INT32_MIN, 2}), {1073741825, 1}},
        // Beyond the bound the nearest bounded fraction.
        {ek_mul_q({int32_max, 1}, {2, 1}), {int32_max, 1}},
        {ek_mul_q({1, int32_max}, {1, 3}), {0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(same(c.result, c.expected)) << c.result << " expected " << c.expected;
}

TEST(D2q, SpecialValuesAndKnownApproximations)
{
    struct Case {
        double d;
        int max;
        EKRational expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::nan(""), 100, {0, 0}}, {inf, 100, {1, 0}}, {-inf, 100, {-1, 0}},
        {0.5, 255, {1, 2}}, {-0.5, 255, {-1, 2}}, {1e-30, 1000, {0, 1}}, {0.0, 1000, {0, 1}},
        {30000.0 / 1001.0, 100000, {30000, 1001}}, {30000.0 / 1001.0, 1000, {989, 33}},
        {3.14159265358979, 1000, {355, 113}}, {29.97, 1001000, {2997, 100}}, {-25.0, 1000, {-25, 1}},
        // Magnitudes of 2^62 and more saturate at the bound.
        {0x1p62, int32_max, {int32_max, 1}}, {-0x1p62, int32_max, {-int32_max, 1}},
        {0x1p62 - 0x1p10, int32_max, {int32_max, 1}}, {1e30, 255, {255, 1}}, {-1e300, 100, {-100, 1}},
        {std::numeric_limits<double>::max(), int32_max, {int32_max, 1}},
        {0x1p61 + 0x1p9, 1000, {1000, 1}}, {1e30, 0, {0, 1}},
        // Rounded, not truncated, onto the 2^61 grid before the reduction.
        {1.3871651332062664e-05, int32_max, {18311, 1320030295}},
    };
    for (const Case &c : cases) {
        const EKRational q = ek_d2q(c.d, c.max);
        EXPECT_TRUE(same(q, c.expected)) << c.d << " max " << c.max << " gave " << q;
    }
}

// The double nearest to p/q converts back to p/q when the bound admits it:
// fractions within the bound lie much farther apart than the rounding error.
TEST(D2q, RecoversFractionsFromTheirDoubles)
{
    std::mt19937_64 rng(8);
    for (int i = 0; i < 200000; ++i) {
        int64_t p = static_cast<int64_t>(rng() % 65536), q = 1 + static_cast<int64_t>(rng() % 65536);
        const int64_t g = std::gcd(p, q);
        p /= g;
        q /= g;
        const int64_t sign = rng() & 1 ? -1 : 1;
        const EKRational r = ek_d2q(static_cast<double>(sign * p) / static_cast<double>(q), 65536);
        ASSERT_TRUE(same(r, {static_cast<int32_t>(sign * p), static_cast<int32_t>(q)}))
            << sign * p << "/" << q << " gave " << r;
    }
}

TEST(Nearer, Examples)
{
    EXPECT_EQ(ek_nearer_q({30, 1}, {25, 1}, {30000, 1001}), -1);
    EXPECT_EQ(ek_nearer_q({30, 1}, {30000, 1001}, {25, 1}), 1);
    EXPECT_EQ(ek_nearer_q({1, 2}, {1, 3}, {2, 3}), 0);
    EXPECT_EQ(ek_nearer_q({1, 2}, {1, 3}, {1, 3}), 0);
    EXPECT_EQ(ek_nearer_q({-1, 2}, {-1, 3}, {2, 3}), 1);
    // Zero denominators are outside the contract: some answer, no trap.
    const int unbounded = ek_nearer_q({1, 1}, {1, 0}, {2, 1});
    EXPECT_TRUE(unbounded >= -1 && unbounded <= 1);

    const EKRational list[] = {{25, 1}, {30000, 1001}, {30, 1}, {0, 0}};
    EXPECT_EQ(ek_find_nearest_q_idx({30, 1}, list), 2);
    EXPECT_EQ(ek_find_nearest_q_idx({29, 1}, list), 1);
    EXPECT_EQ(ek_find_nearest_q_idx({1, 1}, list), 0);
    const EKRational ties[] = {{1, 1}, {3, 1}, {2, 1}, {0, 0}};
    EXPECT_EQ(ek_find_nearest_q_idx({2, 1}, ties), 2);
    EXPECT_EQ(ek_find_nearest_q_idx({4, 2}, ties), 2);
    EXPECT_EQ(ek_find_nearest_q_idx({3, 2}, ties), 0);
    const EKRational empty[] = {{5, 0}};
    EXPECT_EQ(ek_find_nearest_q_idx({1, 1}, empty), 0);
}

// The result is the sign of |q - q2| - |q - q1|, computed exactly.
TEST(Nearer, MatchesExactDistances)
{
    std::mt19937_64 rng(9);
    auto random_rational = [&rng]() {
        const int shift = 33 + static_cast<int>(rng() % 30);
        EKRational q = {static_cast<int32_t>(rng() >> shift), 1 + static_cast<int32_t>(rng() >> (shift + 1))};
        if (rng() & 1)
            q.num = -q.num;
        return q;
    };
    for (int i = 0; i < 200000; ++i) {
        const EKRational q = random_rational(), q1 = random_rational();
        EKRational q2 = random_rational();
        if (rng() % 4 == 0) {
            // q2 the mirror image of q1 about q, when it fits: an exact tie.
            const i128 num = 2 * static_cast<i128>(q.num) * q1.den - static_cast<i128>(q1.num) * q.den;
            const i128 den = static_cast<i128>(q.den) * q1.den;
            if (num >= INT32_MIN && num <= int32_max && den <= int32_max)
                q2 = {static_cast<int32_t>(num), static_cast<int32_t>(den)};
        }
        auto distance = [&q](EKRational r) {  // |q - r| = distance / (q.den * r.den)
            const i128 d = static_cast<i128>(q.num) * r.den - static_cast<i128>(r.num) * q.den;
            return d < 0 ? -d : d;
        };
        const i128 d1 = distance(q1) * q2.den, d2 = distance(q2) * q1.den;
        const int expected = (d1 < d2) - (d1 > d2);
        ASSERT_EQ(ek_nearer_q(q, q1, q2), expected) << q << " " << q1 << " " << q2;
    }
}

}  // namespace
