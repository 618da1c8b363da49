// Seeds for random number generators: the random devices first, then the
// jitter of the process clock.

#include "ekutil/random_seed.h"

#include <cmath>
#include <ctime>

#include "platform/random_seed.h"
#include "internal/random_seed.h"

namespace ek {

namespace {

long read_process_clock()
{
    return static_cast<long>(std::clock());
}

// 64 bits from the moments at which the process clock moves. The threshold
// first doubles until such moments are rarer than one per 10000 loops (or
// the threshold reaches 2^24); from then on each moment contributes the low
// bit of the loop count since the last one. A failing clock (-1) counts as a
// moment, so the loop ends even then.
uint64_t clock_jitter_bits(long (*process_clock)())
{
    float threshold = 1e-12f;
    uint64_t bits = 0;
    int bit_count = 0;
    uint32_t loops = 0;
    uint32_t previous = 0;
    while (bit_count < 64) {
        const long now_ticks = process_clock();
        // The clock is compared as a 32-bit counter that may wrap.
        uint32_t now = static_cast<uint32_t>(now_ticks);
        const int32_t step = static_cast<int32_t>(now - previous);
        const bool moved = previous != 0 && std::fabs(static_cast<double>(step)) > threshold;
        if (moved || now_ticks == -1) {
            if (loops < 10000 && threshold < 16777216.0f) {
                threshold *= 2;
                loops = 0;
                now = 0;
            } else {
                bits = (bits << 1) + (loops & 1);
                ++bit_count;
            }
        }
        previous = now;
        ++loops;
    }
    return bits;
}

}  // namespace

RandomSeedSources native_random_seed_sources()
{
    return {platform::read_random_device, read_process_clock, platform::cycle_counter};
}

uint32_t random_seed(const RandomSeedSources &sources)
{
    uint32_t seed;
    if (sources.read_device("/dev/urandom", &seed))
        return seed;
    if (sources.read_device("/dev/random", &seed))
        return seed;
    uint64_t bits = clock_jitter_bits(sources.process_clock);
    bits ^= sources.cycle_counter();
    return static_cast<uint32_t>(bits) + static_cast<uint32_t>(bits >> 32);
}

}  // namespace ek

extern "C" {

EK_API uint32_t ek_get_random_seed(void)
{
    return ek::random_seed(ek::native_random_seed_sources());
}

}  // extern "C"
