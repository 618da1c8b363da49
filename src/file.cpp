// Read-only file mapping and temporary files, logging for the caller.

#include "ekutil/file.h"

#include <cstring>

#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "internal/log_context.h"
#include "platform/file.h"

namespace {

// Maps whole regular files read-only and creates uniquely named temporary files, logging failures
// at the caller's level offset and parent. The exported functions check the output pointers, build
// a log context on the stack and pass it to an internal worker. No state is shared between calls
// except this constant class description, which each context points to. A mapping is released
// through ek_file_unmap with the address and size that ek_file_map stored, while a temporary
// file's descriptor and name both pass to the caller.
constexpr EKClass file_log_class = ek::log_context_class("FILE");

constexpr uint32_t error_text_size = 128;

// Returns 0 with *bufptr set, or a nonzero code with *bufptr null. Failures after the size check
// leave the file's length in *size, so only the return value or *bufptr tells whether a mapping
// exists.
int map_file(const char *filename, uint8_t **bufptr, uint32_t *size, ek::LogContext *log)
{
    char error_text[error_text_size];
    *bufptr = nullptr;

    const int fd = ek::platform::open_read_only(filename);
    if (fd < 0) {
        ek_strerror(fd, error_text, sizeof(error_text));
        ek_log(log, EK_LOG_ERROR, "Cannot read file '%s': %s\n", filename, error_text);
        return fd;
    }

    uint64_t file_size = 0;
    int err = ek::platform::file_size(fd, &file_size);
    // The size is reported in 32 bits: a larger file cannot be described.
    if (!err && file_size > UINT32_MAX)
        err = EKERROR(EOVERFLOW);
    // A failed size query and an oversized file share this exit, so both are logged with the
    // fstat() text; the code returned tells them apart.
    if (err) {
        ek_strerror(err, error_text, sizeof(error_text));
        ek_log(log, EK_LOG_ERROR, "Error occurred in fstat(): %s\n", error_text);
        ek::platform::close_file(fd);
        return err;
    }
    *size = static_cast<uint32_t>(file_size);

    // An empty file has nothing to map, and only regular files can be mapped
    // (a directory, FIFO or device cannot): both are refused at the step
    // that would create the mapping.
    if (*size == 0 || !ek::platform::is_regular_file(fd)) {
        ek_log(log, EK_LOG_ERROR, "Error occurred in CreateFileMapping()\n");
        ek::platform::close_file(fd);
        return -1;
    }

    void *address = nullptr;
    // A nonzero result names the step that failed and only selects the message; the caller gets -1
    // either way.
    if (const int failed = ek::platform::map_read_only(fd, *size, &address)) {
        ek_log(log, EK_LOG_ERROR, failed == ek::platform::map_object_failed ? "Error occurred in CreateFileMapping()\n"
                                                                            : "Error occurred in MapViewOfFile()\n");
        ek::platform::close_file(fd);
        return -1;
    }

    // The mapping outlives the descriptor.
    ek::platform::close_file(fd);
    *bufptr = static_cast<uint8_t *>(address);
    return 0;
}

// A new "<dir>/<prefix>XXXXXX" template, or null.
char *name_template(const char *dir, const char *prefix)
{
    static constexpr char unique_part[] = "XXXXXX";
    const size_t dir_length = std::strlen(dir);
    const size_t prefix_length = std::strlen(prefix);
    // sizeof counts the terminating null: "/tmp" with prefix "ab" needs 4 + 1 + 2 + 7 = 14 bytes.
    const size_t total = dir_length + 1 + prefix_length + sizeof(unique_part);
    // The allocator takes a 32-bit size; without this check the cast below could shorten the total
    // and the copies would overrun the buffer.
    if (total > UINT32_MAX)
        return nullptr;
    char *name = static_cast<char *>(ek_malloc(static_cast<uint32_t>(total)));
    if (!name)
        return nullptr;
    char *p = name;
    std::memcpy(p, dir, dir_length);
    p += dir_length;
    *p++ = '/';
    std::memcpy(p, prefix, prefix_length);
    p += prefix_length;
    // Copies the terminator too, which ends the string.
    std::memcpy(p, unique_part, sizeof(unique_part));
    return name;
}

int make_tempfile(const char *prefix, char **filename, ek::LogContext *log)
{
    if (!prefix)
        prefix = "";
    *filename = nullptr;

    char *name = name_template(ek::platform::temp_directory(), prefix);
    if (!name) {
        ek_log(log, EK_LOG_ERROR, "ql_tempfile: Cannot allocate file name\n");
        return EKERROR(ENOMEM);
    }
    int fd = ek::platform::create_unique_file(name);
    if (fd < 0) {
        // The current directory is the fallback.
        ek_free(name);
        name = name_template(".", prefix);
        if (!name) {
            ek_log(log, EK_LOG_ERROR, "ql_tempfile: Cannot allocate file name\n");
            return EKERROR(ENOMEM);
        }
        fd = ek::platform::create_unique_file(name);
    }
    *filename = name;
    // The name is handed over even when both attempts fail, so the caller has to release it in
    // that case as well; only an allocation failure leaves *filename null.
    if (fd < 0)
        ek_log(log, EK_LOG_ERROR, "ql_tempfile: Cannot open temporary file %s\n", name);
    return fd;
}

}  // namespace

extern "C" {

EK_API int ek_file_map(const char *filename, uint8_t **bufptr, uint32_t *size, int log_level_offset,
                       void *log_parent)
{
    if (!bufptr || !size)
        return EKERROR(EINVAL);
    if (!filename) {
        *bufptr = nullptr;
        return EKERROR(EINVAL);
    }
    ek::LogContext log{&file_log_class, log_level_offset, log_parent};
    return map_file(filename, bufptr, size, &log);
}

EK_API void ek_file_unmap(uint8_t *bufptr, uint32_t size)
{
    // Null is accepted, so the pointer left by a failed ek_file_map can be passed here.
    if (bufptr)
        ek::platform::unmap(bufptr, size);
}

EK_API int ek_tempfile(const char *prefix, char **filename, int log_level_offset, void *log_parent)
{
    if (!filename)
        return EKERROR(EINVAL);
    ek::LogContext log{&file_log_class, log_level_offset, log_parent};
    return make_tempfile(prefix, filename, &log);
}

}  // extern "C"
