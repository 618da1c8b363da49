/**
 * @file
 * Read-only mapping of a whole file and creation of temporary files.
 *
 * Both log failures at EK_LOG_ERROR through a context of class "FILE" whose
 * parent is log_parent and whose level adjustment is log_level_offset.
 *
 * Threads: both are safe from any thread; concurrent ek_tempfile() calls create
 * distinct files.
 */
#ifndef EKUTIL_FILE_H
#define EKUTIL_FILE_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** Maps the whole file read-only (private) into memory. Returns 0 with the
 * address in *bufptr and the size in *size; on failure *bufptr is null and
 * the result is -errno (open or status query failed) or -1 (mapping failed,
 * an empty file included). Only regular files are mapped: a directory, FIFO
 * or device fails at once with -1, without waiting for a writer. Files of
 * 4 GiB or more are refused with EKERROR(EOVERFLOW), a null argument with
 * EKERROR(EINVAL), unlogged. Release the mapping with ek_file_unmap(). */
EK_API int ek_file_map(const char *filename, uint8_t **bufptr, uint32_t *size,
                       int log_level_offset, void *log_parent);

/** Releases a mapping made by ek_file_map(), given its address and size. */
EK_API void ek_file_unmap(uint8_t *bufptr, uint32_t size);

/** Creates and opens a new file with a unique name starting with prefix, in
 * the temporary directory ($TMPDIR, else the system's default), or in the
 * current directory when that fails. Name and file are created in one step,
 * exclusively, with permission 0600. Returns the read-write descriptor, or a
 * negative error code (EKERROR(EINVAL) for a null filename). *filename
 * receives the name (also on a failure to create the file); release it with
 * ek_free(). The caller closes the descriptor and removes the file. */
EK_API int ek_tempfile(const char *prefix, char **filename, int log_level_offset, void *log_parent);

EK_END_DECLS

#endif /* EKUTIL_FILE_H */
