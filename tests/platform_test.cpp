// The operating-system layer: the lock and once flag under contention, and
// the calendar services past the 32-bit time_t range.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/lock.h"
#include "platform/time.h"

namespace {

ek::platform::Lock counter_lock;  // of static storage duration, as the library uses them
ek::platform::Once counter_once;

TEST(PlatformLock, ExcludesAndInitialisesOnce)
{
    // Unsynchronised read-modify-write under the lock: any lost update
    // shows in the total.
    long counter = 0;
    std::atomic<int> initialisations{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            counter_once.call([&] { initialisations.fetch_add(1); });
            for (int i = 0; i < 20000; ++i) {
                ek::platform::LockGuard guard(counter_lock);
                const long seen = counter;
                counter = seen + 1;
            }
        });
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 20000);
    EXPECT_EQ(initialisations.load(), 1);
    counter_once.call([&] { initialisations.fetch_add(1); });
    EXPECT_EQ(initialisations.load(), 1);
}

TEST(PlatformTime, CalendarPast2038)
{
    // 2^31 seconds, one past what a 32-bit time_t holds, and a date in 2100.
    const struct {
        int64_t seconds;
        int year, month, day, hour, minute, second;
    } cases[] = {{2147483648, 2038, 0, 19, 3, 14, 8}, {4107542399, 2100, 1, 28, 23, 59, 59}, {0, 1970, 0, 1, 0, 0, 0}};
    for (const auto &c : cases) {
        std::tm tm{};
        ASSERT_TRUE(ek::platform::utc_time(c.seconds, &tm)) << c.seconds;
        EXPECT_EQ(tm.tm_year + 1900, c.year);
        EXPECT_EQ(tm.tm_mon, c.month);
        EXPECT_EQ(tm.tm_mday, c.day);
        EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, c.hour * 3600 + c.minute * 60 + c.second);
        // Local time and back gives the same moment, whatever the zone.
        std::tm local{};
        ASSERT_TRUE(ek::platform::local_time(c.seconds, &local));
        local.tm_isdst = -1;
        EXPECT_EQ(ek::platform::local_to_calendar(&local), c.seconds);
    }
    EXPECT_GT(ek::platform::current_time(), 1700000000);
}

}  // namespace
