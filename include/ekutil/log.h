/**
 * @file
 * Logging.
 *
 * ek_log() hands every message to one process-wide callback. The default
 * callback filters by the global level, prefixes each new line with
 * "[<item name> @ <address>] " of the context (after its parent's), collapses
 * repeated lines when EK_LOG_COLLAPSE_REPEATS is set, replaces control
 * characters by '?' and writes to standard error. On a terminal the level
 * decides the colour (ANSI); colour is never used when standard error is not
 * a terminal or when NO_COLOR or EK_LOG_FORCE_NOCOLOR exists.
 *
 * Threads: the level, the flags and the callback may be set and read from any
 * thread at any time; a message is filtered and delivered with the settings in
 * force when it began. The default callback is safe from any number of threads:
 * each message is composed, compared with the last line and written as one
 * unit, so lines never tear or interleave and a repeat count counts one line
 * across all threads; its lock is never held while a caller's code (a class's
 * item_name) runs. A callback installed with ek_log_set_callback() may be
 * called from several threads at once and must be safe for that itself. Text
 * logged in pieces (without a final line feed) by several threads at once may
 * be joined in any order.
 */
#ifndef EKUTIL_LOG_H
#define EKUTIL_LOG_H

#include <stdarg.h>
#include <stdint.h>
#include "attributes.h"
#include "class.h"

/** @name Levels
 * Smaller is more severe; any int is a level, these name the bands that
 * the default callback colours.
 * @{
 */
#define EK_LOG_QUIET   (-8) /**< as the global level: drops the messages of every named level */
#define EK_LOG_PANIC   0    /**< the process cannot go on */
#define EK_LOG_FATAL   8    /**< the operation cannot go on; the lowest level a context's adjustment applies to */
#define EK_LOG_ERROR   16   /**< every error message of the library */
#define EK_LOG_WARNING 24   /**< something looks wrong but may be intended */
#define EK_LOG_INFO    32   /**< option listings; the initial global level */
#define EK_LOG_VERBOSE 40   /**< more detail than info */
#define EK_LOG_DEBUG   48   /**< traces of the option system */
/** @} */

/** Count a complete line equal to the previous one instead of printing it. */
#define EK_LOG_COLLAPSE_REPEATS 1

/** A log callback: receives every message of ek_log() and ek_vlog(), with
 * the context (or null), the level and the format with its arguments, and
 * does its own filtering. */
typedef void (*EKLogCallback)(void *ctx, int level, const char *fmt, va_list args);

EK_BEGIN_DECLS

/** Logs with ctx (a class context or null). For level >= 8 the context's level
 * adjustment, when its class names one, is added to the level. */
EK_API void ek_log(void *ctx, int level, const char *fmt, ...) EK_PRINTF_FMT(3, 4);

/** Passes the message to the callback unchanged (no level adjustment). */
EK_API void ek_vlog(void *ctx, int level, const char *fmt, va_list args);

/** The global level: the default callback drops messages above it. */
EK_API int ek_log_get_level(void);
/** Sets the global level (initially EK_LOG_INFO). */
EK_API void ek_log_set_level(int level);
/** Replaces the whole flag word. */
EK_API void ek_log_set_flags(int flags);
/** Replaces the callback. A null callback sends messages to the default one. */
EK_API void ek_log_set_callback(EKLogCallback callback);

/** The initial callback: filters by the global level and writes to standard
 * error as described at the top of this header. */
EK_API void ek_log_default_callback(void *ctx, int level, const char *fmt, va_list args);

/** Formats one piece of a message into line (capacity line_size), with the
 * context prefix when *at_line_start is non-zero; afterwards *at_line_start
 * is 1 when line ends with a line feed, else 0. level is not used. */
EK_API void ek_log_format_line(void *ctx, int level, const char *fmt, va_list args,
                               char *line, int line_size, int *at_line_start);

EK_END_DECLS

#endif /* EKUTIL_LOG_H */
