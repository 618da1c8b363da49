// Calendar services through the runtime's 64-bit, reentrant conversions.

#include <time.h>

#include "platform/time.h"

namespace ek::platform {

int64_t current_time()
{
    return _time64(nullptr);
}

bool utc_time(int64_t t, std::tm *out)
{
    const __time64_t seconds = t;
    return _gmtime64_s(out, &seconds) == 0;
}

bool local_time(int64_t t, std::tm *out)
{
    const __time64_t seconds = t;
    return _localtime64_s(out, &seconds) == 0;
}

int64_t local_to_calendar(std::tm *local)
{
    return _mktime64(local);
}

}  // namespace ek::platform
