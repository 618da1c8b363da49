// Greatest common divisor, rescaling with rounding, timestamp comparison.

#include "ekutil/mathematics.h"

#include "internal/wide_arith.h"

namespace ek {
namespace {

constexpr int64_t int32_max = 2147483647;

// Restoring long division of (high, low) by c, one quotient bit per step.
// The quotient is exact when high < c (it then fits in 64 bits); otherwise
// its upper bits are lost.
uint64_t divide_serial(uint64_t high, uint64_t low, uint64_t c)
{
    uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
        high = (high << 1) | ((low >> i) & 1);
        q <<= 1;
        if (c <= high) {
            high -= c;
            q |= 1;
        }
    }
    return q;
}

// The quotient of (high, low) by c when high < c, so that it fits in 64 bits:
// one hardware division on x86-64, the compiler's 128-bit division elsewhere.
#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool has_native_division = true;
uint64_t divide_native(uint64_t high, uint64_t low, uint64_t c)
{
    // divq faults only when the quotient exceeds 64 bits, which high < c
    // rules out.
    uint64_t quotient, remainder;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(c) : "cc");
    return quotient;
}
#elif defined(__SIZEOF_INT128__)
constexpr bool has_native_division = true;
__extension__ typedef unsigned __int128 NativeUInt128;
uint64_t divide_native(uint64_t high, uint64_t low, uint64_t c)
{
    return static_cast<uint64_t>(((static_cast<NativeUInt128>(high) << 64) | low) / c);
}
#else
constexpr bool has_native_division = false;
uint64_t divide_native(uint64_t high, uint64_t low, uint64_t c)
{
    return divide_serial(high, low, c);
}
#endif

// (a * b + r) / c for c > 2^31 - 1 or b > 2^31 - 1, as unsigned 128-bit
// arithmetic on the bit patterns of a and b.
template <bool Wide>
uint64_t divide_product(int64_t a, int64_t b, uint64_t r, uint64_t c)
{
    UInt128 p = multiply_wide(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
    p.low += r;
    if (p.low < r)
        ++p.high;
    // With high < c the quotient fits in 64 bits and equals the bit-serial
    // one; the rest (results beyond 64 bits, outside the contract) keeps the
    // bit-serial value so that both paths agree on every input.
    if (Wide && p.high < c)
        return divide_native(p.high, p.low, c);
    return divide_serial(p.high, p.low, c);
}

template <bool Wide>
int64_t rescale_rnd(int64_t a, int64_t b, int64_t c, int rnd)
{
    if (c <= 0)
        return INT64_MIN;
    if (a < 0 && a != INT64_MIN) {
        // Swap FLOOR and CEIL: rounding the magnitude down rounds the
        // negative value up.
        const int mirrored = rnd ^ ((rnd >> 1) & 1);
        return wrapping_neg(rescale_rnd<Wide>(-a, b, c, mirrored));
    }

    const int64_t r = rnd == EK_ROUND_NEAREST ? c / 2 : (rnd & 1) ? c - 1 : 0;

    if (b <= int32_max && c <= int32_max) {
        // a * b fits when a <= 2^31 - 1; otherwise split a by c so that both
        // products stay within 62 bits. Wrapping keeps hostile input (b < 0,
        // a = INT64_MIN, results beyond 64 bits) defined.
        if (a <= int32_max)
            return wrapping_add(wrapping_mul(a, b), r) / c;
        return wrapping_add(wrapping_mul(a / c, b), wrapping_add(wrapping_mul(a % c, b), r) / c);
    }
    return static_cast<int64_t>(divide_product<Wide>(a, b, static_cast<uint64_t>(r), static_cast<uint64_t>(c)));
}

// The exact sign of x * y, and its magnitude as 128 bits.
struct SignedProduct {
    int sign;
    UInt128 magnitude;
};

SignedProduct signed_product(int64_t x, int64_t y)
{
    if (x == 0 || y == 0)
        return {0, {0, 0}};
    return {(x < 0) != (y < 0) ? -1 : 1, multiply_wide(magnitude(x), magnitude(y))};
}

int compare_products(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const SignedProduct p = signed_product(x0, y0);
    const SignedProduct q = signed_product(x1, y1);
    if (p.sign != q.sign)
        return p.sign < q.sign ? -1 : 1;
    int order = 0;
    if (p.magnitude.high != q.magnitude.high)
        order = p.magnitude.high < q.magnitude.high ? -1 : 1;
    else if (p.magnitude.low != q.magnitude.low)
        order = p.magnitude.low < q.magnitude.low ? -1 : 1;
    return p.sign < 0 ? -order : order;
}

#if defined(__SIZEOF_INT128__)
// Inside the contract (c > 0, b >= 0, a not INT64_MIN) with a quotient below
// 2^64, every branch of rescale_rnd() computes (|a| * b + r) / c exactly (the
// 64-bit one modulo 2^64, which is the same bits): one native product and
// one division give it. Everything else takes the general code.
//
// The tests are written as arithmetic on whole registers: the sign without
// branches (timestamps of both signs mix in real streams), the contract as
// one sign bit. A comparison result kept as a flag byte can merge into a
// register that still holds the previous call's quotient and chain every
// call to the division before it.
inline bool rescale_rnd_native(int64_t a, int64_t b, int64_t c, int rnd, int64_t *result)
{
    __extension__ typedef unsigned __int128 NativeProduct;
    const uint64_t sign = static_cast<uint64_t>(a >> 63);  // all ones for a < 0
    const uint64_t a_magnitude = (static_cast<uint64_t>(a) ^ sign) - sign;  // 2^63 only for INT64_MIN
    const uint64_t divisor = static_cast<uint64_t>(c);
    // Bit 63 is set when c <= 0 (c itself, or c - 1), b < 0 or a is INT64_MIN.
    if (static_cast<int64_t>(divisor | (divisor - 1) | static_cast<uint64_t>(b) | a_magnitude) < 0)
        return false;
    // The rounding term of the magnitude; for a < 0 FLOOR and CEIL swap
    // (which leaves NEAREST, 5, as it is).
    uint64_t r = divisor >> 1;
    if (rnd != EK_ROUND_NEAREST) [[unlikely]] {
        rnd ^= (rnd >> 1) & 1 & static_cast<int>(sign);
        r = (divisor - 1) & (0 - static_cast<uint64_t>(rnd & 1));
    }
    const NativeProduct p = static_cast<NativeProduct>(a_magnitude) * static_cast<uint64_t>(b);
    const uint64_t low = static_cast<uint64_t>(p) + r;
    const uint64_t high = static_cast<uint64_t>(p >> 64) + (low < r ? 1 : 0);
    if (high >= divisor)
        return false;
    const uint64_t q = divide_native(high, low, divisor);
    *result = static_cast<int64_t>((q ^ sign) - sign);
    return true;
}
#endif

// Kept out of line, so that the fast path above inlines into its callers
// without the general code's register saves.
[[gnu::noinline]] int64_t rescale_rnd_general(int64_t a, int64_t b, int64_t c, int rnd)
{
    return rescale_rnd<true>(a, b, c, rnd);
}

inline int64_t rescale_rnd_selected(int64_t a, int64_t b, int64_t c, int rnd)
{
#if defined(__SIZEOF_INT128__)
    int64_t result;
    if (rescale_rnd_native(a, b, c, rnd, &result))
        return result;
#endif
    return rescale_rnd_general(a, b, c, rnd);
}

}  // namespace

int64_t rescale_rnd_portable(int64_t a, int64_t b, int64_t c, int rnd)
{
    return rescale_rnd<false>(a, b, c, rnd);
}

int64_t rescale_rnd_wide(int64_t a, int64_t b, int64_t c, int rnd)
{
    return rescale_rnd_selected(a, b, c, rnd);
}

bool rescale_has_wide_path()
{
    return has_native_division;
}

}  // namespace ek

extern "C" {

int64_t ek_gcd(int64_t a, int64_t b)
{
    while (b != 0) {
        // x % -1 is 0, but INT64_MIN % -1 traps on this processor.
        const int64_t r = b == -1 ? 0 : a % b;
        a = b;
        b = r;
    }
    return a;
}

int64_t ek_rescale_rnd(int64_t a, int64_t b, int64_t c, enum EKRounding rnd)
{
    return ek::rescale_rnd_selected(a, b, c, static_cast<int>(rnd));
}

int64_t ek_rescale(int64_t a, int64_t b, int64_t c)
{
    return ek::rescale_rnd_selected(a, b, c, EK_ROUND_NEAREST);
}

int64_t ek_rescale_q(int64_t a, EKRational bq, EKRational cq)
{
    const int64_t b = static_cast<int64_t>(bq.num) * cq.den;
    const int64_t c = static_cast<int64_t>(cq.num) * bq.den;
    return ek::rescale_rnd_selected(a, b, c, EK_ROUND_NEAREST);
}

int ek_compare_ts(int64_t ts_a, EKRational tb_a, int64_t ts_b, EKRational tb_b)
{
    const int64_t a = static_cast<int64_t>(tb_a.num) * tb_b.den;
    const int64_t b = static_cast<int64_t>(tb_b.num) * tb_a.den;
    // With every factor below 2^31 both products fit in 63 bits.
    if ((ek::magnitude(ts_a) | ek::magnitude(a) | ek::magnitude(ts_b) | ek::magnitude(b)) <= 2147483647u) {
        const int64_t x = ts_a * a, y = ts_b * b;
        return (x > y) - (x < y);
    }
    return ek::compare_products(ts_a, a, ts_b, b);
}

int64_t ek_compare_mod(uint64_t a, uint64_t b, uint64_t mod)
{
    const uint64_t c = (a - b) & (mod - 1);
    return static_cast<int64_t>(c > (mod >> 1) ? c - mod : c);
}

}  // extern "C"
