// POSIX file services: open, fstat, mmap and mkstemp, with 64-bit file
// sizes also where the C library's default is 32 bits (32-bit glibc).

#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file.h"

namespace ek::platform {

int open_read_only(const char *path)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer, forever if
    // none comes; a terminal must not become the controlling one.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return fd < 0 ? -errno : fd;
}

int file_size(int fd, uint64_t *size)
{
    struct stat status;
    if (::fstat(fd, &status) < 0)
        return -errno;
    *size = static_cast<uint64_t>(status.st_size);
    return 0;
}

bool is_regular_file(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int map_read_only(int fd, size_t size, void **address)
{
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return map_view_failed;
    *address = mapped;
    return 0;
}

void unmap(void *address, size_t size)
{
    ::munmap(address, size);
}

void close_file(int fd)
{
    ::close(fd);
}

const char *temp_directory()
{
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : P_tmpdir;
}

int create_unique_file(char *name_template)
{
    // mkstemp opens with O_RDWR | O_CREAT | O_EXCL and permission 0600.
    const int fd = ::mkstemp(name_template);
    return fd < 0 ? -errno : fd;
}

}  // namespace ek::platform
