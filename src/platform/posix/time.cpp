// Calendar services through the reentrant POSIX conversions.

#include <time.h>

#include "platform/time.h"

namespace ek::platform {

std::time_t current_time()
{
    return ::time(nullptr);
}

bool utc_time(std::time_t t, std::tm *out)
{
    return ::gmtime_r(&t, out) != nullptr;
}

bool local_time(std::time_t t, std::tm *out)
{
    return ::localtime_r(&t, out) != nullptr;
}

std::time_t local_to_calendar(std::tm *local)
{
    return ::mktime(local);
}

}  // namespace ek::platform
