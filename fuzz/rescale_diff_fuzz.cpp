// ek_rescale_rnd and ek_compare_ts beside exact 128-bit arithmetic. Within
// the rescaling contract (c > 0, b >= 0, a above INT64_MIN, a result that
// fits) every rounding mode must give the exact rounded quotient; outside it
// any value will do, but without undefined behaviour. Timestamps compare as
// the exact products ts_a * tb_a.num * tb_b.den and ts_b * tb_b.num *
// tb_a.den.
//
// Input: a, b, c (8 bytes each), the rounding mode, then ts_a, tb_a, ts_b,
// tb_b (8 + 4 + 4 bytes each); missing bytes read as 0.

#include <climits>

#include "ekutil/mathematics.h"
#include "fuzz_input.h"

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint64_t bits(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    int64_t i64() { return static_cast<int64_t>(bits(8)); }
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(bits(4))); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// The rounded quotient of |a| * b / c with the sign of a, as the modes
// define it: halves away from zero for NEAREST; FLOOR and CEIL toward minus
// and plus infinity, ZERO and AWAY toward and away from zero; any other mode
// value acts as its two lowest bits. False when it does not fit.
bool exact_rescale(int64_t a, int64_t b, int64_t c, int rnd, int64_t *result)
{
    const bool negative = a < 0;
    const UInt128 magnitude = static_cast<UInt128>(negative ? -static_cast<Int128>(a) : a) * static_cast<UInt128>(b);
    const UInt128 divisor = static_cast<UInt128>(c);
    UInt128 q = magnitude / divisor;
    const UInt128 remainder = magnitude % divisor;
    const int mode = rnd == EK_ROUND_NEAREST ? EK_ROUND_NEAREST : rnd & 3;
    bool up;  // whether the magnitude rounds up
    switch (mode) {
    case EK_ROUND_NEAREST:
        up = remainder >= divisor - divisor / 2;  // remainder + floor(c / 2) >= c
        break;
    case EK_ROUND_AWAY:
        up = remainder != 0;
        break;
    case EK_ROUND_FLOOR:
        up = negative && remainder != 0;
        break;
    case EK_ROUND_CEIL:
        up = !negative && remainder != 0;
        break;
    default:
        up = false;
        break;
    }
    if (up)
        ++q;
    if (q > static_cast<UInt128>(INT64_MAX))
        return false;
    *result = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    const int64_t a = in.i64(), b = in.i64(), c = in.i64();
    const int rnd = static_cast<int>(in.bits(1) & 15);
    const int64_t got = ek_rescale_rnd(a, b, c, static_cast<EKRounding>(rnd));
    int64_t expected;
    if (c > 0 && b >= 0 && a != INT64_MIN && exact_rescale(a, b, c, rnd, &expected))
        EK_FUZZ_CHECK(got == expected);
    if (rnd == EK_ROUND_NEAREST)
        EK_FUZZ_CHECK(ek_rescale(a, b, c) == got);

    const int64_t ts_a = in.i64();
    const EKRational tb_a{in.i32(), in.i32()};
    const int64_t ts_b = in.i64();
    const EKRational tb_b{in.i32(), in.i32()};
    const Int128 x = static_cast<Int128>(ts_a) * (static_cast<int64_t>(tb_a.num) * tb_b.den);
    const Int128 y = static_cast<Int128>(ts_b) * (static_cast<int64_t>(tb_b.num) * tb_a.den);
    EK_FUZZ_CHECK(ek_compare_ts(ts_a, tb_a, ts_b, tb_b) == (x > y) - (x < y));
    return 0;
}
