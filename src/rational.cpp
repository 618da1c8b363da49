// Rational numbers: best approximation under a bound, arithmetic, conversion
// from floating point and nearness.

#include "ekutil/rational.h"

#include <cmath>
#include <numbers>

#include "ekutil/mathematics.h"
#include "internal/wide_arith.h"

namespace ek {
namespace {

constexpr int64_t rational_bound = 2147483647;

// v <= bound for a magnitude v in [0, 2^63]: 2^63 exceeds every bound, and a
// negative bound admits nothing. Below 2^63 this is the signed comparison.
constexpr bool within(uint64_t v, int64_t bound)
{
    return bound >= 0 && v <= static_cast<uint64_t>(bound);
}

// A convergent term computed in wrapping 64-bit arithmetic, tested against
// the bound by signed comparison. The bit pattern of 2^63 (reachable only
// from an input magnitude of 2^63) counts as out of bounds.
constexpr bool exceeds(int64_t term, int64_t bound)
{
    return term > bound || term == INT64_MIN;
}

struct Pair {
    int32_t num;
    int32_t den;
};

// x * p + q of the 32-bit terms, in 64 bits.
constexpr int64_t next_term(uint64_t x, int32_t p, int32_t q)
{
    return wrapping_add(wrapping_mul(static_cast<int64_t>(x), p), q);
}

int reduce(int32_t *dst_num, int32_t *dst_den, int64_t num_in, int64_t den_in, int64_t max)
{
    const bool negative = (num_in < 0) != (den_in < 0);
    uint64_t num = magnitude(num_in), den = magnitude(den_in);
    const uint64_t g = gcd_unsigned(num, den);
    if (g != 0) {
        num /= g;
        den /= g;
    }

    Pair a0 = {0, 1}, a1 = {1, 0};
    if (within(num, max) && within(den, max)) {
        a1 = {static_cast<int32_t>(num), static_cast<int32_t>(den)};
        den = 0;
    }
    while (den != 0) {
        uint64_t x = num / den;
        const uint64_t next_den = num - den * x;
        const int64_t a2_num = next_term(x, a1.num, a0.num);
        const int64_t a2_den = next_term(x, a1.den, a0.den);

        if (exceeds(a2_num, max) || exceeds(a2_den, max)) {
            // The largest multiple of a1 that keeps the semiconvergent
            // x * a1 + a0 inside the bound, taken when it is nearer than a1.
            if (a1.num != 0)
                x = static_cast<uint64_t>(wrapping_div(wrapping_sub(max, a0.num), a1.num));
            if (a1.den != 0) {
                const uint64_t by_den = static_cast<uint64_t>(wrapping_div(wrapping_sub(max, a0.den), a1.den));
                if (by_den < x)
                    x = by_den;
            }
            const uint64_t lhs = den * (2 * x * static_cast<uint64_t>(static_cast<int64_t>(a1.den)) +
                                        static_cast<uint64_t>(static_cast<int64_t>(a0.den)));
            const uint64_t rhs = num * static_cast<uint64_t>(static_cast<int64_t>(a1.den));
            if (lhs > rhs)
                a1 = {static_cast<int32_t>(next_term(x, a1.num, a0.num)),
                      static_cast<int32_t>(next_term(x, a1.den, a0.den))};
            break;
        }

        a0 = a1;
        a1 = {static_cast<int32_t>(a2_num), static_cast<int32_t>(a2_den)};
        num = den;
        den = next_den;
    }

    // Negated in unsigned arithmetic: a wrapped INT32_MIN stays itself.
    *dst_num = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(a1.num)) : a1.num;
    *dst_den = a1.den;
    return den == 0;
}

EKRational reduced(int64_t num, int64_t den, int64_t max)
{
    EKRational q;
    reduce(&q.num, &q.den, num, den, max);
    return q;
}

EKRational add(EKRational b, int64_t c_num, int32_t c_den)
{
    const int64_t num = wrapping_add(wrapping_mul(b.num, c_den), wrapping_mul(c_num, b.den));
    return reduced(num, static_cast<int64_t>(b.den) * c_den, rational_bound);
}

EKRational d2q(double d, int max)
{
    if (std::isnan(d))
        return {0, 0};
    if (std::isinf(d))
        return {d < 0 ? -1 : 1, 0};

    int exponent = static_cast<int>(std::log(std::fabs(d) + 1e-20) / std::numbers::ln2);
    if (exponent < 0)
        exponent = 0;
    if (exponent > 61) {
        // No fractional bits are left to keep: the value is an integer
        // beyond every 32-bit bound. Reduce it as such, saturated to 63 bits.
        constexpr double two_to_63 = 9223372036854775808.0;
        const int64_t whole = std::fabs(d) >= two_to_63 ? INT64_MAX : static_cast<int64_t>(std::fabs(d));
        return reduced(d < 0 ? -whole : whole, 1, max);
    }
    const int64_t den = int64_t{1} << (61 - exponent);
    // |d| < 2^(exponent + 2), so |d * den| < 2^63 and the conversion is exact
    // in range.
    const int64_t num = static_cast<int64_t>(d * static_cast<double>(den) + 0.5);
    return reduced(num, den, max);
}

int nearer(EKRational q, EKRational q1, EKRational q2)
{
    // The midpoint of q1 and q2, a / b, in units of 1 / q.den.
    const int64_t a = wrapping_add(static_cast<int64_t>(q1.num) * q2.den, static_cast<int64_t>(q2.num) * q1.den);
    const int64_t b = wrapping_mul(2, static_cast<int64_t>(q1.den) * q2.den);
    const int64_t x_up = ek_rescale_rnd(a, q.den, b, EK_ROUND_CEIL);
    const int64_t x_down = ek_rescale_rnd(a, q.den, b, EK_ROUND_FLOOR);
    // +1 when q lies below the midpoint, -1 above, 0 on it.
    const int side = (x_up > q.num) - (x_down < q.num);

    const int64_t t = wrapping_sub(static_cast<int64_t>(q2.num) * q1.den, static_cast<int64_t>(q1.num) * q2.den);
    int order = 0;
    if (t != 0)
        order = (t ^ q1.den ^ q2.den) < 0 ? -1 : 1;
    return side * order;
}

}  // namespace
}  // namespace ek

extern "C" {

int ek_reduce(int32_t *dst_num, int32_t *dst_den, int64_t num, int64_t den, int64_t max)
{
    return ek::reduce(dst_num, dst_den, num, den, max);
}

EKRational ek_mul_q(EKRational b, EKRational c)
{
    return ek::reduced(static_cast<int64_t>(b.num) * c.num, static_cast<int64_t>(b.den) * c.den,
                       ek::rational_bound);
}

EKRational ek_div_q(EKRational b, EKRational c)
{
    return ek_mul_q(b, {c.den, c.num});
}

EKRational ek_add_q(EKRational b, EKRational c)
{
    return ek::add(b, c.num, c.den);
}

EKRational ek_sub_q(EKRational b, EKRational c)
{
    return ek::add(b, -static_cast<int64_t>(c.num), c.den);
}

EKRational ek_d2q(double d, int max)
{
    return ek::d2q(d, max);
}

int ek_nearer_q(EKRational q, EKRational q1, EKRational q2)
{
    return ek::nearer(q, q1, q2);
}

int ek_find_nearest_q_idx(EKRational q, const EKRational *q_list)
{
    int nearest = 0;
    for (int i = 0; q_list[i].den != 0; ++i)
        if (ek::nearer(q, q_list[i], q_list[nearest]) > 0)
            nearest = i;
    return nearest;
}

}  // extern "C"
