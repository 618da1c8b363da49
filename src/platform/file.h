// File services of the operating system, for the file family. Failures are
// returned as negated errno values, read right after the failing call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek::platform {

// A descriptor open for reading, or -errno. The open never waits: a FIFO
// without a writer or a device opens at once (and is then refused by
// is_regular_file).
int open_read_only(const char *path);

// The size of the open file in *size; 0 or -errno.
int file_size(int fd, uint64_t *size);

// Whether the open file is a regular file, the only kind that is mapped:
// directories, FIFOs, sockets and devices are not.
bool is_regular_file(int fd);

// A private read-only mapping of the first size bytes of the file: 0, or
// which of the two steps failed (creating the mapping of the file, or
// mapping a view of it into memory).
constexpr int map_object_failed = -1;
constexpr int map_view_failed = -2;
int map_read_only(int fd, size_t size, void **address);

void unmap(void *address, size_t size);

void close_file(int fd);

// The default directory for temporary files: $TMPDIR (TMP on Windows) when
// it is set and not empty, else the system's default. Never null.
const char *temp_directory();

// Turns the trailing "XXXXXX" of name_template into a unique name and creates
// that file exclusively, read-write, with permission 0600, in one step.
// Returns the descriptor or -errno.
int create_unique_file(char *name_template);

}  // namespace ek::platform
