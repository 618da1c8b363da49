// Bit-pattern and extended-precision conversions, checked against memory
// reinterpretation and against long double arithmetic wherever long double
// holds every 64-bit significand.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "ekutil/float_conv.h"

namespace {

uint64_t bits_of(double d)
{
    uint64_t v;
    std::memcpy(&v, &d, sizeof(v));
    return v;
}

uint32_t bits_of(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof(v));
    return v;
}

double double_of(uint64_t v)
{
    double d;
    std::memcpy(&d, &v, sizeof(d));
    return d;
}

float float_of(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof(f));
    return f;
}

// A pattern with a random exponent field, biased toward the zero and
// all-ones fields and toward tiny fractions, so that zeros, subnormals,
// infinities and NaNs all occur often.
uint64_t random_binary64(std::mt19937_64 &rng)
{
    uint64_t v = rng();
    switch (rng() % 6) {
    case 0: v &= 0x800FFFFFFFFFFFFFu; break;
    case 1: v |= 0x7FF0000000000000u; break;
    case 2: v &= 0xFFF0000000000003u; break;
    default: break;
    }
    return v;
}

uint32_t random_binary32(std::mt19937_64 &rng)
{
    uint32_t v = static_cast<uint32_t>(rng());
    switch (rng() % 6) {
    case 0: v &= 0x807FFFFFu; break;
    case 1: v |= 0x7F800000u; break;
    case 2: v &= 0xFF800003u; break;
    default: break;
    }
    return v;
}

TEST(PatternToDouble, Examples)
{
    EXPECT_EQ(ek_int2dbl(0x3FF0000000000000), 1.0);
    EXPECT_EQ(ek_int2dbl(static_cast<int64_t>(0xC000000000000000u)), -2.0);
    EXPECT_EQ(ek_int2dbl(0), 0.0);
    EXPECT_FALSE(std::signbit(ek_int2dbl(0)));
    EXPECT_TRUE(std::signbit(ek_int2dbl(INT64_MIN)));
    EXPECT_EQ(ek_int2dbl(1), std::ldexp(1.0, -1074));
    EXPECT_EQ(ek_int2dbl(0x7FF0000000000000), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ek_int2dbl(static_cast<int64_t>(0xFFF0000000000000u)), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ek_int2dbl(0x7FF8000000000000)));
    EXPECT_TRUE(std::isnan(ek_int2dbl(static_cast<int64_t>(0xFFF0000000000001u))));

    EXPECT_EQ(ek_int2flt(0x3F800000), 1.0f);
    EXPECT_EQ(ek_int2flt(0x7F800000), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ek_int2flt(static_cast<int32_t>(0xFF800000u)), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(ek_int2flt(0x7FC00000)));
    EXPECT_TRUE(std::isnan(ek_int2flt(static_cast<int32_t>(0xFF800001u))));
    EXPECT_EQ(ek_int2flt(1), std::ldexp(1.0f, -149));
}

TEST(DoubleToPattern, Examples)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ek_dbl2int(1.0), 0x3FF0000000000000);
    EXPECT_EQ(ek_dbl2int(-0.0), 0);
    EXPECT_EQ(static_cast<uint64_t>(ek_dbl2int(-inf)), 0xFFF0000000000000u);
    EXPECT_EQ(ek_dbl2int(inf), 0x7FF0000000000000);
    EXPECT_EQ(ek_dbl2int(std::nan("")), 0x7FF0000000000001);
    EXPECT_EQ(ek_dbl2int(-std::nan("")), 0x7FF0000000000001);
    EXPECT_EQ(ek_dbl2int(double_of(0xFFF8000000001234u)), 0x7FF0000000000001);
    EXPECT_EQ(ek_dbl2int(std::ldexp(1.0, -1074)), 1);

    const float finf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(static_cast<uint32_t>(ek_flt2int(-2.0f)), 0xC0000000u);
    EXPECT_EQ(ek_flt2int(std::nanf("")), 0x7F800001);
    EXPECT_EQ(ek_flt2int(-0.0f), 0);
    EXPECT_EQ(static_cast<uint32_t>(ek_flt2int(-finf)), 0xFF800000u);
    EXPECT_EQ(ek_flt2int(std::ldexp(1.0f, -149)), 1);
}

// For every non-NaN pattern the arithmetic conversions agree bit for bit
// with reinterpretation of memory, in both directions (except that -0.0
// goes out as +0); NaNs map to the canonical NaN.
TEST(Patterns, MatchReinterpretation)
{
    std::mt19937_64 rng(10);
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t v = random_binary64(rng);
        const double d = ek_int2dbl(static_cast<int64_t>(v));
        const double expected = double_of(v);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(d)) << std::hex << v;
            ASSERT_EQ(ek_dbl2int(expected), 0x7FF0000000000001);
            continue;
        }
        ASSERT_EQ(bits_of(d), v) << std::hex << v;
        ASSERT_EQ(static_cast<uint64_t>(ek_dbl2int(expected)), v == 0x8000000000000000u ? 0 : v) << std::hex << v;

        const uint32_t w = random_binary32(rng);
        const float f = ek_int2flt(static_cast<int32_t>(w));
        const float expected_f = float_of(w);
        if (std::isnan(expected_f)) {
            ASSERT_TRUE(std::isnan(f)) << std::hex << w;
            ASSERT_EQ(ek_flt2int(expected_f), 0x7F800001);
            continue;
        }
        ASSERT_EQ(bits_of(f), w) << std::hex << w;
        ASSERT_EQ(static_cast<uint32_t>(ek_flt2int(expected_f)), w == 0x80000000u ? 0 : w) << std::hex << w;
    }
}

// The extended value of x, computed with long double arithmetic: exact for
// any long double of at least 64 significand bits (the x86 80-bit format,
// or binary128 on 64-bit ARM and IBM Z), whatever its layout in memory.
EKExtFloat extended_of(long double x)
{
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    const int biased = exponent - 1 + 16383;
    EKExtFloat ext;
    ext.exponent[0] = static_cast<uint8_t>((biased >> 8) | (std::signbit(x) ? 0x80 : 0));
    ext.exponent[1] = static_cast<uint8_t>(biased);
    for (int b = 0; b < 8; ++b)
        ext.mantissa[b] = static_cast<uint8_t>(mantissa >> (56 - 8 * b));
    return ext;
}

// The value of a normalised extended number, as a long double.
long double long_double_of(const EKExtFloat &ext)
{
    uint64_t mantissa = 0;
    for (int b = 0; b < 8; ++b)
        mantissa = mantissa << 8 | ext.mantissa[b];
    const int exponent = ((ext.exponent[0] & 0x7F) << 8 | ext.exponent[1]) - 16383 - 63;
    const long double magnitude = std::ldexp(static_cast<long double>(mantissa), exponent);
    return ext.exponent[0] & 0x80 ? -magnitude : magnitude;
}

bool same(const EKExtFloat &a, const EKExtFloat &b)
{
    return std::memcmp(a.exponent, b.exponent, 2) == 0 && std::memcmp(a.mantissa, b.mantissa, 8) == 0;
}

TEST(Extended, Examples)
{
    const EKExtFloat e44100 = ek_dbl2ext(44100.0);
    const EKExtFloat expected44100 = {{0x40, 0x0E}, {0xAC, 0x44, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(same(e44100, expected44100));
    EXPECT_EQ(ek_ext2dbl(e44100), 44100.0);

    const EKExtFloat minus_one = ek_dbl2ext(-1.0);
    const EKExtFloat expected_minus_one = {{0xBF, 0xFF}, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(same(minus_one, expected_minus_one));
    EXPECT_EQ(ek_ext2dbl(minus_one), -1.0);

    const double inf = std::numeric_limits<double>::infinity();
    const EKExtFloat expected_inf = {{0x7F, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(same(ek_dbl2ext(inf), expected_inf));
    EXPECT_EQ(ek_ext2dbl(expected_inf), inf);
    const EKExtFloat expected_minus_inf = {{0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(same(ek_dbl2ext(-inf), expected_minus_inf));
    EXPECT_EQ(ek_ext2dbl(expected_minus_inf), -inf);

    const EKExtFloat expected_nan = {{0x7F, 0xFF}, {0xFF, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(same(ek_dbl2ext(std::nan("")), expected_nan));
    EXPECT_TRUE(same(ek_dbl2ext(-std::nan("")), expected_nan));
    EXPECT_TRUE(std::isnan(ek_ext2dbl(expected_nan)));
    const EKExtFloat low_bit_nan = {{0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_TRUE(std::isnan(ek_ext2dbl(low_bit_nan)));

    const EKExtFloat zero = {};
    EXPECT_TRUE(same(ek_dbl2ext(0.0), zero));
    EXPECT_TRUE(same(ek_dbl2ext(-0.0), zero));
    EXPECT_EQ(ek_ext2dbl(zero), 0.0);
    // Beyond the range of double: infinity and zero.
    const EKExtFloat huge = {{0x7F, 0xFE}, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(ek_ext2dbl(huge), inf);
    const EKExtFloat tiny = {{0x00, 0x01}, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(ek_ext2dbl(tiny), 0.0);
}

// Every finite double, subnormals included, converts exactly as the
// processor widens it to long double, and comes back unchanged. Normalised
// extended values in the normal range of double narrow as the processor
// rounds them.
TEST(Extended, MatchesLongDouble)
{
    if (LDBL_MANT_DIG < 64 || LDBL_MAX_EXP < 1024)
        GTEST_SKIP() << "long double has " << LDBL_MANT_DIG << " significand bits here: it cannot hold the extended values";
    std::mt19937_64 rng(11);
    for (int i = 0; i < 500000; ++i) {
        const double d = double_of(random_binary64(rng));
        if (!std::isfinite(d) || d == 0)
            continue;
        const EKExtFloat ext = ek_dbl2ext(d);
        ASSERT_TRUE(same(ext, extended_of(static_cast<long double>(d)))) << d;
        ASSERT_EQ(bits_of(ek_ext2dbl(ext)), bits_of(d)) << d;
    }
    for (int i = 0; i < 500000; ++i) {
        EKExtFloat ext;
        const int exponent = 16383 - 1022 + static_cast<int>(rng() % 2046);
        ext.exponent[0] = static_cast<uint8_t>((exponent >> 8) | (rng() & 1 ? 0x80 : 0));
        ext.exponent[1] = static_cast<uint8_t>(exponent);
        uint64_t m = rng() | (uint64_t{1} << 63);
        if (rng() & 1)
            m &= ~uint64_t{0x7FF};  // exact halfway and exact cases
        for (int b = 0; b < 8; ++b)
            ext.mantissa[b] = static_cast<uint8_t>(m >> (56 - 8 * b));
        const long double x = long_double_of(ext);
        ASSERT_EQ(bits_of(ek_ext2dbl(ext)), bits_of(static_cast<double>(x))) << static_cast<double>(x);
    }
}

}  // namespace
