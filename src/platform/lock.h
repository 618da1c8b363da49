// Mutual exclusion and once-initialisation for state of static storage
// duration. Both are constant-initialised, so they work from any thread at any
// time, before main as well, and are never destroyed. They need no C++
// runtime library: the lock is the system's own (a pthread mutex, a slim
// reader/writer lock on Windows) and the once flag is an atomic word in front
// of a lock. Implemented in src/platform/<system>/lock.cpp.
#pragma once

#include <atomic>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace ek::platform {

class Lock {
public:
    constexpr Lock() = default;
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    void lock();
    void unlock();

private:
#if defined(_WIN32)
    void *srw_lock_ = nullptr;  // an SRWLOCK: one pointer, null when free
#else
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

class LockGuard {
public:
    explicit LockGuard(Lock &lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() { lock_.unlock(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

private:
    Lock &lock_;
};

// Runs an initialisation exactly once, however many threads arrive at the
// same moment; every caller returns only after it has completed, and then sees
// everything it wrote. An initialisation must not call its own Once again.
class Once {
public:
    constexpr Once() = default;
    Once(const Once &) = delete;
    Once &operator=(const Once &) = delete;

    template <typename Init>
    void call(Init &&init)
    {
        if (done_.load(std::memory_order_acquire))
            return;
        LockGuard guard(lock_);
        if (!done_.load(std::memory_order_relaxed)) {
            init();
            done_.store(true, std::memory_order_release);
        }
    }

private:
    std::atomic<bool> done_{false};
    Lock lock_;
};

}  // namespace ek::platform
