// Calendar services of the system, for the time parser. Calendar times are
// seconds since 1970 in 64 bits on every target, whatever the width of the
// platform's time_t, so dates past 2038 work everywhere.
#pragma once

#include <cstdint>
#include <ctime>

namespace ek::platform {

// The current calendar time.
int64_t current_time();

// The broken-down UTC or local time of t, thread-safely; false on failure.
bool utc_time(int64_t t, std::tm *out);
bool local_time(int64_t t, std::tm *out);

// The calendar time of a broken-down local time (-1 on failure).
int64_t local_to_calendar(std::tm *local);

}  // namespace ek::platform
