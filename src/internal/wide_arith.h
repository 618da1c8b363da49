// Wrapping 64-bit arithmetic and the 128-bit helpers shared by the rescaling,
// timestamp and rational code.
//
// Signed overflow is undefined behaviour in C++, so every product or sum
// that may overflow on hostile input is formed in uint64_t, where it wraps,
// and converted back (C++20 defines that conversion as modular).
#pragma once

#include <cstdint>

#include "ekutil/mathematics.h"

namespace ek {

constexpr int64_t wrapping_mul(int64_t x, int64_t y)
{
    return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}

constexpr int64_t wrapping_add(int64_t x, int64_t y)
{
    return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}

constexpr int64_t wrapping_sub(int64_t x, int64_t y)
{
    return static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
}

constexpr int64_t wrapping_neg(int64_t x)
{
    return static_cast<int64_t>(0 - static_cast<uint64_t>(x));
}

// |x| as an unsigned value: exact for every x, INT64_MIN included (2^63).
constexpr uint64_t magnitude(int64_t x)
{
    return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
}

// Truncating signed division that cannot trap: only INT64_MIN / -1
// overflows, and it wraps to INT64_MIN. divisor must not be 0.
constexpr int64_t wrapping_div(int64_t dividend, int64_t divisor)
{
    return divisor == -1 ? wrapping_neg(dividend) : dividend / divisor;
}

struct UInt128 {
    uint64_t high;
    uint64_t low;
};

// The full product of two unsigned 64-bit values, from 32-bit halves.
constexpr UInt128 multiply_wide(uint64_t a, uint64_t b)
{
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t low_low = a0 * b0;
    const uint64_t cross0 = a0 * b1;
    const uint64_t cross1 = a1 * b0;
    // Sum of the middle column with its carries: at most 3 * (2^32 - 1).
    const uint64_t middle = (low_low >> 32) + (cross0 & 0xFFFFFFFFu) + (cross1 & 0xFFFFFFFFu);
    const uint64_t high = a1 * b1 + (cross0 >> 32) + (cross1 >> 32) + (middle >> 32);
    return {high, (middle << 32) | (low_low & 0xFFFFFFFFu)};
}

// Unsigned greatest common divisor; gcd(0, 0) = 0.
constexpr uint64_t gcd_unsigned(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The two implementations of ek_rescale_rnd. They differ only where the
// product or the divisor exceeds 31 bits: the portable one divides the
// 128-bit product bit by bit; the wide one uses a native 128-by-64 division
// (the processor's on x86-64, the compiler's 128-bit integer elsewhere, the
// portable one where neither exists) whenever the quotient fits in 64 bits.
// Both give the same result for every input, in or out of the contract.
int64_t rescale_rnd_portable(int64_t a, int64_t b, int64_t c, int rnd);
int64_t rescale_rnd_wide(int64_t a, int64_t b, int64_t c, int rnd);

// True when rescale_rnd_wide() has a native division of its own.
bool rescale_has_wide_path();

}  // namespace ek
