// The little the tool needs from the operating system beyond standard C:
// binary standard streams, whether a stream is a terminal, the size of a
// regular file and why a file does not open. Everything else in tools/ is
// portable C++.
#ifndef EKUTIL_TOOLS_PLATFORM_H
#define EKUTIL_TOOLS_PLATFORM_H

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <sys/stat.h>
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace ektool {

// Bytes pass unchanged: no CR LF translation, no end-of-file byte.
inline void set_binary_mode(std::FILE *stream)
{
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

inline bool is_terminal(std::FILE *stream)
{
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// The size of the open regular file, or -1 for a pipe, a device or on error.
inline long long regular_file_size(std::FILE *stream)
{
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(stream), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
#else
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
#endif
    return static_cast<long long>(st.st_size);
}

// Why path, which fopen could not open for reading, cannot be read, from the
// errno fopen set. Windows refuses to open a directory as it refuses a file
// that may not be read; the message says which (elsewhere the directory
// opens and its first read fails with EISDIR).
inline int open_error(const char *path, int error)
{
#if defined(_WIN32)
    struct _stat64 st;
    if (error == EACCES && _stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
        return EISDIR;
#else
    (void)path;
#endif
    return error;
}

}  // namespace ektool

#endif
