// The operating-system services behind the random seed. Implemented in
// src/platform/<system>/random_seed.cpp.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace ek::platform {

// Reads exactly four bytes from the device at path into *value (host byte
// order). False when the device cannot be opened or yields fewer bytes.
bool read_random_device(const char *path, uint32_t *value);

// The processor's time-stamp counter; off x86 a 64-bit high-resolution
// monotonic clock in nanoseconds.
uint64_t cycle_counter();

#if !defined(_WIN32)
// The system calls read_random_device() makes, passed in so that a test can
// stand in for a device that is missing, interrupted or short.
struct DeviceCalls {
    int (*open)(const char *path);                           // a descriptor, or -1
    ssize_t (*read)(int fd, void *buffer, size_t size);      // as read(2)
    void (*close)(int fd);
};

DeviceCalls system_device_calls();

// read_random_device() over the given calls: a read interrupted by a signal
// (EINTR) is retried and short reads are continued; only the end of the data
// or another error leaves the value unread. The descriptor is always closed.
bool read_random_device(const DeviceCalls &calls, const char *path, uint32_t *value);
#endif

}  // namespace ek::platform
