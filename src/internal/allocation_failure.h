// Fault injection for the tests: makes one allocation request of the
// library fail, so that every recovery path can be reached. Tests link the
// static library and call these directly; nothing exports them.
#pragma once

#include <cstdint>

namespace ek {

// The n-th request from now to ek_malloc() or ek_realloc() (and so to every
// function built on them) fails as if memory were exhausted; the requests
// after it succeed again. 0 disarms a failure not yet reached.
void fail_nth_allocation(uint32_t n);

// True while an armed failure has not been reached yet.
bool allocation_failure_pending();

}  // namespace ek
