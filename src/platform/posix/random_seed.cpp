// Random devices and the cycle counter for the random seed.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/random_seed.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace ek::platform {

namespace {

int open_device(const char *path)
{
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

ssize_t read_device(int fd, void *buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

void close_device(int fd)
{
    ::close(fd);
}

}  // namespace

DeviceCalls system_device_calls()
{
    return {open_device, read_device, close_device};
}

bool read_random_device(const DeviceCalls &calls, const char *path, uint32_t *value)
{
    const int fd = calls.open(path);
    if (fd < 0)
        return false;
    unsigned char bytes[4];
    size_t got = 0;
    // A device may return short reads or be interrupted by a signal; only a
    // genuine end of data or error means fewer than four bytes.
    while (got < sizeof(bytes)) {
        const ssize_t n = calls.read(fd, bytes + got, sizeof(bytes) - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    calls.close(fd);
    if (got != sizeof(bytes))
        return false;
    std::memcpy(value, bytes, sizeof(bytes));
    return true;
}

bool read_random_device(const char *path, uint32_t *value)
{
    return read_random_device(system_device_calls(), path, value);
}

uint64_t cycle_counter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

}  // namespace ek::platform
