// IEEE 754 bit patterns and 80-bit extended values, converted arithmetically.

#include "ekutil/float_conv.h"

#include <cmath>
#include <limits>

namespace ek {
namespace {

constexpr uint64_t binary64_fraction_mask = (uint64_t{1} << 52) - 1;
constexpr uint32_t binary32_fraction_mask = (uint32_t{1} << 23) - 1;
constexpr int extended_bias = 16383;

double pattern_to_double(uint64_t v)
{
    // Exponent all ones with a non-zero fraction, whatever the sign.
    if ((v << 1) > 0xFFE0000000000000u)
        return std::numeric_limits<double>::quiet_NaN();
    const int exponent = static_cast<int>((v >> 52) & 0x7FF);
    const uint64_t fraction = v & binary64_fraction_mask;
    const bool negative = (v >> 63) != 0;
    // Both products are exact: the significand has at most 53 bits, and an
    // all-ones exponent overflows to the infinity it stands for.
    if (exponent == 0) {
        const double magnitude = std::ldexp(static_cast<double>(fraction), -1074);
        return negative ? -magnitude : magnitude;
    }
    const double significand = static_cast<double>(fraction + (uint64_t{1} << 52));
    return std::ldexp(negative ? -significand : significand, exponent - 1075);
}

float pattern_to_float(uint32_t v)
{
    if ((v << 1) > 0xFF000000u)
        return std::numeric_limits<float>::quiet_NaN();
    const int exponent = static_cast<int>((v >> 23) & 0xFF);
    const uint32_t fraction = v & binary32_fraction_mask;
    const bool negative = (v >> 31) != 0;
    // Scaled in float, so an all-ones exponent overflows to infinity instead
    // of converting an out-of-range double.
    if (exponent == 0) {
        const float magnitude = std::ldexp(static_cast<float>(fraction), -149);
        return negative ? -magnitude : magnitude;
    }
    const float significand = static_cast<float>(fraction + (uint32_t{1} << 23));
    return std::ldexp(negative ? -significand : significand, exponent - 150);
}

uint64_t double_to_pattern(double d)
{
    if (d == 0)
        return 0;
    if (std::isnan(d))
        return 0x7FF0000000000001u;
    const uint64_t sign = d < 0 ? uint64_t{1} << 63 : 0;
    if (std::isinf(d))
        return sign | 0x7FF0000000000000u;
    int exponent;
    const double m = std::fabs(std::frexp(d, &exponent));
    if (exponent < -1021)
        return sign | static_cast<uint64_t>(std::ldexp(std::fabs(d), 1074));
    // m has 53 significant bits in [0.5, 1): m - 0.5 and its scaling are exact.
    return sign | (static_cast<uint64_t>(exponent + 1022) << 52) | static_cast<uint64_t>((m - 0.5) * 0x1p53);
}

uint32_t float_to_pattern(float d)
{
    if (d == 0)
        return 0;
    if (std::isnan(d))
        return 0x7F800001u;
    const uint32_t sign = d < 0 ? uint32_t{1} << 31 : 0;
    if (std::isinf(d))
        return sign | 0x7F800000u;
    int exponent;
    const float m = std::fabs(std::frexp(d, &exponent));
    if (exponent < -125)
        return sign | static_cast<uint32_t>(std::ldexp(std::fabs(d), 149));
    return sign | (static_cast<uint32_t>(exponent + 126) << 23) | static_cast<uint32_t>((m - 0.5f) * 0x1p24f);
}

double extended_to_double(const EKExtFloat &ext)
{
    uint64_t m = 0;
    for (const uint8_t byte : ext.mantissa)
        m = (m << 8) | byte;
    const int exponent = ((ext.exponent[0] & 0x7F) << 8) | ext.exponent[1];
    const bool negative = (ext.exponent[0] & 0x80) != 0;
    if (exponent == 0x7FFF) {
        if (m != 0)
            return std::numeric_limits<double>::quiet_NaN();
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    const double magnitude = std::ldexp(static_cast<double>(m), exponent - extended_bias - 63);
    return negative ? -magnitude : magnitude;
}

EKExtFloat double_to_extended(double d)
{
    EKExtFloat ext = {};
    int exponent = 0;
    const double f = std::fabs(std::frexp(d, &exponent));
    if (f >= 0.5 && f < 1) {
        // Every finite non-zero double, subnormals included: the biased
        // exponent fits in 15 bits and the significand gets bit 63 set.
        const unsigned biased = static_cast<unsigned>(exponent + extended_bias - 1);
        ext.exponent[0] = static_cast<uint8_t>(biased >> 8);
        ext.exponent[1] = static_cast<uint8_t>(biased);
        const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));
        for (int i = 0; i < 8; ++i)
            ext.mantissa[i] = static_cast<uint8_t>(m >> (56 - 8 * i));
    } else if (f != 0) {
        // Infinity or NaN (a NaN compares unequal to 0).
        ext.exponent[0] = 0x7F;
        ext.exponent[1] = 0xFF;
        if (std::isnan(d))
            ext.mantissa[0] = 0xFF;
    }
    // A NaN and -0.0 compare false here, so they carry no sign.
    if (d < 0)
        ext.exponent[0] |= 0x80;
    return ext;
}

}  // namespace
}  // namespace ek

extern "C" {

double ek_int2dbl(int64_t v)
{
    return ek::pattern_to_double(static_cast<uint64_t>(v));
}

float ek_int2flt(int32_t v)
{
    return ek::pattern_to_float(static_cast<uint32_t>(v));
}

double ek_ext2dbl(const EKExtFloat ext)
{
    return ek::extended_to_double(ext);
}

int64_t ek_dbl2int(double d)
{
    return static_cast<int64_t>(ek::double_to_pattern(d));
}

int32_t ek_flt2int(float d)
{
    return static_cast<int32_t>(ek::float_to_pattern(d));
}

EKExtFloat ek_dbl2ext(double d)
{
    return ek::double_to_extended(d);
}

}  // extern "C"
