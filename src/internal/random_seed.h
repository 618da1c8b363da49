// The seed procedure with its sources passed in, so that a test can take
// away the random devices or the clock.
#pragma once

#include <cstdint>

namespace ek {

struct RandomSeedSources {
    // Four bytes from a random device, as platform::read_random_device.
    bool (*read_device)(const char *path, uint32_t *value);
    // The process clock in its own ticks, or -1 when the clock fails.
    long (*process_clock)();
    uint64_t (*cycle_counter)();
};

RandomSeedSources native_random_seed_sources();

uint32_t random_seed(const RandomSeedSources &sources);

}  // namespace ek
