// Random seeds: the device order and the clock fallback, with the sources
// replaced so that every path runs deterministically, and the reading of a
// device through a stand-in that is missing, interrupted or short.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ekutil/random_seed.h"
#include "internal/random_seed.h"
#include "platform/random_seed.h"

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

// A clock that moves one tick every `period` readings, starting at 1.
long clock_readings = 0;

template <long period>
long slow_clock()
{
    return 1 + clock_readings++ / period;
}

TEST(RandomSeed, SlowClockGivesTheParityOfTheLoopCount)
{
    // Moves rarer than one per 10000 loops need no calibration: each one
    // gives the low bit of the loop count, a multiple of the period.
    clock_readings = 0;
    EXPECT_EQ(ek::random_seed({no_device, slow_clock<20001>, zero_counter}), 0xAAAAAAAAu + 0xAAAAAAAAu);
    clock_readings = 0;
    EXPECT_EQ(ek::random_seed({no_device, slow_clock<20000>, fixed_counter}), 2u);
}

#if !defined(_WIN32)

// A stand-in device: open succeeds unless missing, and each read returns
// the next scripted step, a chunk of bytes or an errno.
struct Step {
    std::vector<unsigned char> bytes;  // empty with error 0: end of data
    int error = 0;
};

struct FakeDevice {
    bool missing = false;
    std::vector<Step> steps;
    size_t next = 0;
    int opens = 0, closes = 0;
    size_t largest_request = 0;
};

FakeDevice fake;

int fake_open(const char *)
{
    if (fake.missing) {
        errno = ENOENT;
        return -1;
    }
    ++fake.opens;
    return 42;
}

ssize_t fake_read(int fd, void *buffer, size_t size)
{
    EXPECT_EQ(fd, 42);
    if (size > fake.largest_request)
        fake.largest_request = size;
    if (fake.next == fake.steps.size())
        return 0;
    const Step &step = fake.steps[fake.next++];
    if (step.error) {
        errno = step.error;
        return -1;
    }
    const size_t n = step.bytes.size() < size ? step.bytes.size() : size;
    std::memcpy(buffer, step.bytes.data(), n);
    return static_cast<ssize_t>(n);
}

void fake_close(int fd)
{
    EXPECT_EQ(fd, 42);
    ++fake.closes;
}

constexpr ek::platform::DeviceCalls fake_calls{fake_open, fake_read, fake_close};

TEST(RandomDevice, InterruptedAndShortReadsAreContinued)
{
    const struct Case {
        const char *what;
        bool missing;
        std::vector<Step> steps;
        bool read;
    } cases[] = {
        {"whole", false, {{{1, 2, 3, 4}}}, true},
        {"one byte at a time", false, {{{1}}, {{2}}, {{3}}, {{4}}}, true},
        {"interrupted", false, {{{}, EINTR}, {{1, 2}}, {{}, EINTR}, {{}, EINTR}, {{3, 4}}}, true},
        {"longer", false, {{{1, 2, 3, 4, 5, 6}}}, true},
        {"missing", true, {}, false},
        {"empty", false, {}, false},
        {"short", false, {{{1, 2, 3}}}, false},
        {"failing", false, {{{1, 2}}, {{}, EIO}}, false},
        {"would block", false, {{{}, EAGAIN}}, false},
    };
    for (const Case &c : cases) {
        fake = FakeDevice{c.missing, c.steps};
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(ek::platform::read_random_device(fake_calls, "/dev/urandom", &value), c.read) << c.what;
        uint32_t expected;
        std::memcpy(&expected, c.read ? "\x01\x02\x03\x04" : "\x5A\x5A\x5A\x5A", 4);
        EXPECT_EQ(value, expected) << c.what;
        // Never more than the four bytes are asked for, and what was opened
        // is closed.
        EXPECT_LE(fake.largest_request, 4u) << c.what;
        EXPECT_EQ(fake.closes, fake.opens) << c.what;
    }
}

// The whole procedure over the stand-in: the first device missing, the
// second short, then the clock.
bool urandom_missing_random_short(const char *path, uint32_t *value)
{
    const bool urandom = std::strcmp(path, "/dev/urandom") == 0;
    fake = FakeDevice{urandom, urandom ? std::vector<Step>{} : std::vector<Step>{{{9, 9}}, {{}, EINTR}, {{9}}}};
    return ek::platform::read_random_device(fake_calls, path, value);
}

TEST(RandomDevice, BothDevicesFailingLeadToTheClock)
{
    EXPECT_EQ(ek::random_seed({urandom_missing_random_short, failing_clock, zero_counter}), 0xAAAAAAAAu + 0xAAAAAAAAu);
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(fake.closes, 1);
}

TEST(RandomDevice, SystemCallsReadTheRealDevice)
{
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(ek::platform::read_random_device(ek::platform::system_device_calls(), "/dev/urandom", &a));
    ASSERT_TRUE(ek::platform::read_random_device("/dev/urandom", &b));
    EXPECT_NE(a, b);
    EXPECT_FALSE(ek::platform::read_random_device("/nonexistent/urandom", &a));
    EXPECT_FALSE(ek::platform::read_random_device("/dev/null", &a));  // no data at all
}

#endif  // !_WIN32

TEST(RandomSeed, NativeSourcesGiveFreshSeeds)
{
    // Four bytes from the kernel's generator: two equal seeds in a row would
    // happen once in 2^32 runs.
    const uint32_t a = ek_get_random_seed();
    const uint32_t b = ek_get_random_seed();
    EXPECT_NE(a, b);
}

}  // namespace
