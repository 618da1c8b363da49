// Random seeds: the device order and the clock fallback, with the sources
// replaced so that every path runs deterministically.

#include <gtest/gtest.h>

#include <cstring>

#include "ekutil/random_seed.h"
#include "internal/random_seed.h"

namespace {

bool no_device(const char *, uint32_t *)
{
    return false;
}

bool only_dev_random(const char *path, uint32_t *value)
{
    if (std::strcmp(path, "/dev/random") != 0)
        return false;
    *value = 0x12345678u;
    return true;
}

bool urandom_first(const char *path, uint32_t *value)
{
    *value = std::strcmp(path, "/dev/urandom") == 0 ? 0xCAFEF00Du : 0xDEADBEEFu;
    return true;
}

long failing_clock()
{
    return -1;
}

uint64_t zero_counter()
{
    return 0;
}

uint64_t fixed_counter()
{
    return 0x0000000100000001ull;
}

TEST(RandomSeed, DevicesAreTriedInOrder)
{
    EXPECT_EQ(ek::random_seed({urandom_first, failing_clock, zero_counter}), 0xCAFEF00Du);
    EXPECT_EQ(ek::random_seed({only_dev_random, failing_clock, zero_counter}), 0x12345678u);
}

TEST(RandomSeed, FailingClockStillEndsTheFallback)
{
    // Every failed reading is an event: the threshold first doubles past
    // 2^24, then each event contributes the low bit of the loop count, which
    // alternates 1, 0, 1, ... so the 64 bits are 0xAAAA...AAAA.
    EXPECT_EQ(ek::random_seed({no_device, failing_clock, zero_counter}), 0xAAAAAAAAu + 0xAAAAAAAAu);
    EXPECT_EQ(ek::random_seed({no_device, failing_clock, fixed_counter}), 0xAAAAAAABu + 0xAAAAAAABu);
}

TEST(RandomSeed, NativeSourcesGiveFreshSeeds)
{
    // Four bytes from the kernel's generator: two equal seeds in a row would
    // happen once in 2^32 runs.
    const uint32_t a = ek_get_random_seed();
    const uint32_t b = ek_get_random_seed();
    EXPECT_NE(a, b);
}

}  // namespace
