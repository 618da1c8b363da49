// The lagged Fibonacci generator's seeding and the normal pairs.

#include "ekutil/lfg.h"

#include <cmath>
#include <limits>

#include "ekutil/md5.h"
#include "internal/byte_order.h"

namespace {

// One operation in extended precision, a 64-bit significand rounded to
// nearest, as the x86 long double gives it. Where long double is wider
// (binary128 on 64-bit ARM and IBM Z), each result is rounded to 64
// significant bits, so the normal pairs come out the same on every host.
inline long double extended(long double x)
{
    if constexpr (std::numeric_limits<long double>::digits <= 64) {
        return x;
    } else {
        if (x == 0 || !std::isfinite(x))
            return x;
        int exponent;
        const long double fraction = std::frexp(x, &exponent);
        return std::ldexp(std::nearbyint(std::ldexp(fraction, 64)), exponent - 64);
    }
}

}  // namespace

extern "C" {

EK_API void ek_lfg_init(EKLFG *lfg, unsigned int seed)
{
    // Each round hashes the seed, the round number and eleven bytes of the
    // previous digest, so the 14 digests are chained.
    uint8_t buffer[16] = {};
    for (int i = 8; i < 64; i += 4) {
        ek::store_le32(buffer, seed);
        buffer[4] = static_cast<uint8_t>(i);
        ek_md5_sum(buffer, buffer, sizeof(buffer));
        for (int j = 0; j < 4; ++j)
            lfg->state[i + j] = ek::load_le32(buffer + 4 * j);
    }
    lfg->index = 0;
}

EK_API void ek_bmg_get(EKLFG *lfg, double out[2])
{
    // Every step is evaluated in extended precision and rounded to a double
    // only where a value is kept: the scaled draws, w, and the quotient
    // under the square root. The root itself stays extended, so each output
    // is rounded once.
    const long double scale = extended(2.0L / 4294967295.0L);
    const auto scaled = [scale](uint32_t u) { return static_cast<double>(extended(extended(u * scale) - 1.0L)); };
    const auto square = [](double x) { return extended(static_cast<long double>(x) * x); };
    double x1, x2, w;
    do {
        const uint32_t u1 = ek_lfg_next(lfg);
        const uint32_t u2 = ek_lfg_next(lfg);
        x1 = scaled(u1);
        x2 = scaled(u2);
        w = static_cast<double>(extended(square(x1) + square(x2)));
    } while (w >= 1.0);
    const long double log_w = extended(std::log(static_cast<long double>(w)));
    const double quotient = static_cast<double>(extended(-2.0L * log_w / w));
    const long double f = extended(std::sqrt(static_cast<long double>(quotient)));
    out[0] = static_cast<double>(extended(x1 * f));
    out[1] = static_cast<double>(extended(x2 * f));
}

}  // extern "C"
