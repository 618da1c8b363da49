// The lock as a slim reader/writer lock, taken exclusively.

#include <windows.h>

#include "platform/lock.h"

namespace ek::platform {

static_assert(sizeof(SRWLOCK) == sizeof(void *), "an SRWLOCK is one pointer");

void Lock::lock()
{
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_lock_));
}

void Lock::unlock()
{
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_lock_));
}

}  // namespace ek::platform
