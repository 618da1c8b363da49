// The system's random generator and the cycle counter for the random seed.
// Windows has no random devices: the generator stands in for both of them.

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "platform/random_seed.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace ek::platform {

bool read_random_device(const char *, uint32_t *value)
{
    unsigned char bytes[4];
    if (BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return false;
    std::memcpy(value, bytes, sizeof(bytes));
    return true;
}

uint64_t cycle_counter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
#endif
}

}  // namespace ek::platform
