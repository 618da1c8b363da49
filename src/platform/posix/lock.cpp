// The lock as a pthread mutex.

#include "platform/lock.h"

namespace ek::platform {

void Lock::lock()
{
    pthread_mutex_lock(&mutex_);
}

void Lock::unlock()
{
    pthread_mutex_unlock(&mutex_);
}

}  // namespace ek::platform
