// Windows file services: the runtime's low-level files, a read-only file
// mapping and exclusive creation of uniquely named files.

#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/lock.h"

namespace ek::platform {

int open_read_only(const char *path)
{
    const int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return fd < 0 ? -errno : fd;
}

int file_size(int fd, uint64_t *size)
{
    struct _stat64 status;
    if (::_fstat64(fd, &status) < 0)
        return -errno;
    *size = static_cast<uint64_t>(status.st_size);
    return 0;
}

bool is_regular_file(int fd)
{
    // Consoles, pipes and other devices are refused at once rather than
    // handed to the mapping call: only files on a disk are mapped.
    struct _stat64 status;
    if (::_fstat64(fd, &status) < 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK;
}

int map_read_only(int fd, size_t size, void **address)
{
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE)
        return map_object_failed;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return map_object_failed;
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    if (!view)
        return map_view_failed;
    *address = view;
    return 0;
}

void unmap(void *address, size_t)
{
    UnmapViewOfFile(address);
}

void close_file(int fd)
{
    ::_close(fd);
}

namespace {

Once temp_directory_once;
char temp_directory_path[MAX_PATH + 1];

}  // namespace

const char *temp_directory()
{
    // The runtime's choice: TMP, else the system's (TEMP, the profile's or
    // the Windows directory's), which does not change while the process runs.
    const char *dir = std::getenv("TMP");
    if (dir && *dir)
        return dir;
    temp_directory_once.call([] {
        const DWORD length = GetTempPathA(sizeof(temp_directory_path), temp_directory_path);
        if (length == 0 || length >= sizeof(temp_directory_path)) {
            std::strcpy(temp_directory_path, ".");
            return;
        }
        // Without its final separator: the caller adds one.
        temp_directory_path[length - 1] = '\0';
    });
    return temp_directory_path;
}

int create_unique_file(char *name_template)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const size_t length = std::strlen(name_template);
    if (length < 6 || std::strcmp(name_template + length - 6, "XXXXXX") != 0)
        return -EINVAL;
    char *unique = name_template + length - 6;
    // A name that exists already is tried again with other letters, a
    // bounded number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (BCryptGenRandom(nullptr, random, sizeof(random), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            const uint64_t fallback = GetTickCount64() * 2654435761u + static_cast<uint64_t>(attempt);
            for (int i = 0; i < 6; ++i)
                random[i] = static_cast<unsigned char>(fallback >> (8 * i));
        }
        for (int i = 0; i < 6; ++i)
            unique[i] = alphabet[random[i] % (sizeof(alphabet) - 1)];
        const int fd = ::_open(name_template, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

}  // namespace ek::platform
