// The lagged Fibonacci generator's seeding and the normal pairs.

#include "ekutil/lfg.h"

#include <cmath>

#include "ekutil/md5.h"
#include "internal/byte_order.h"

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
    constexpr long double scale = 2.0L / 4294967295.0L;
    double x1, x2, w;
    do {
        const uint32_t u1 = ek_lfg_next(lfg);
        const uint32_t u2 = ek_lfg_next(lfg);
        x1 = static_cast<double>(static_cast<long double>(u1) * scale - 1.0L);
        x2 = static_cast<double>(static_cast<long double>(u2) * scale - 1.0L);
        w = static_cast<double>(static_cast<long double>(x1) * x1 + static_cast<long double>(x2) * x2);
    } while (w >= 1.0);
    const double quotient = static_cast<double>(-2.0L * std::log(static_cast<long double>(w)) / w);
    const long double f = std::sqrt(static_cast<long double>(quotient));
    out[0] = static_cast<double>(x1 * f);
    out[1] = static_cast<double>(x2 * f);
}

}  // extern "C"
