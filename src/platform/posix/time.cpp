// Calendar services through the reentrant POSIX conversions, with a 64-bit
// time_t also where the C library's default is 32 bits (32-bit glibc).

#define _TIME_BITS 64
#define _FILE_OFFSET_BITS 64

#include <time.h>

#include "platform/time.h"

namespace ek::platform {

static_assert(sizeof(time_t) == 8, "the calendar functions are the 64-bit ones");

int64_t current_time()
{
    return ::time(nullptr);
}

bool utc_time(int64_t t, std::tm *out)
{
    const time_t seconds = t;
    return ::gmtime_r(&seconds, out) != nullptr;
}

bool local_time(int64_t t, std::tm *out)
{
    const time_t seconds = t;
    return ::localtime_r(&seconds, out) != nullptr;
}

int64_t local_to_calendar(std::tm *local)
{
    return ::mktime(local);
}

}  // namespace ek::platform
