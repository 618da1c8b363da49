// Calendar services of the system, for the time parser.
#pragma once

#include <ctime>

namespace ek::platform {

// The current calendar time.
std::time_t current_time();

// The broken-down UTC or local time of t, thread-safely; false on failure.
bool utc_time(std::time_t t, std::tm *out);
bool local_time(std::time_t t, std::tm *out);

// The calendar time of a broken-down local time (-1 on failure).
std::time_t local_to_calendar(std::tm *local);

}  // namespace ek::platform
