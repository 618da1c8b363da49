/**
 * @file
 * String utilities: prefix tests, bounded copies that always terminate and
 * report the length they wanted, formatted allocation, a quoting tokenizer
 * and ASCII case-insensitive comparison. Strings returned as new blocks are
 * released with ek_free().
 */
#ifndef EKUTIL_STR_H
#define EKUTIL_STR_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** 1 if str begins with prefix (then *rest, when rest is not null, points just
 * after the prefix inside str), else 0 with *rest untouched. */
EK_API int ek_strstart(const char *str, const char *prefix, const char **rest);
/** As ek_strstart(), comparing bytes after toupper(). */
EK_API int ek_stristart(const char *str, const char *prefix, const char **rest);
/** The first case-insensitive occurrence of needle in haystack, haystack itself
 * for an empty needle, null when there is none. */
EK_API char *ek_stristr(const char *haystack, const char *needle);

/** Copies at most size - 1 bytes and terminates when size >= 1; returns
 * strlen(src), so a result >= size means the copy was cut. */
EK_API uint32_t ek_strlcpy(char *dst, const char *src, uint32_t size);
/** Appends src to the string in dst; returns the length the result would have. */
EK_API uint32_t ek_strlcat(char *dst, const char *src, uint32_t size);
/** Appends formatted text; returns strlen(dst) before the call plus the
 * formatted length (a formatting error counts as no text). */
EK_API uint32_t ek_strlcatf(char *dst, uint32_t size, const char *fmt, ...) EK_PRINTF_FMT(3, 4);

/** A new string holding the formatted text, or null (also for a null fmt). */
EK_API char *ek_asprintf(const char *fmt, ...) EK_PRINTF_FMT(1, 2);
/** A new 16-byte string holding d printed with "%f" (cut to 15 characters). */
EK_API char *ek_d2str(double d);

/** Reads the next token of *cursor up to one of the characters of term (not
 * consumed), after skipping leading white space. A backslash escapes the next
 * character, single quotes protect a section; trailing white space that is
 * not escaped or quoted is removed. Returns a new string, or null (then
 * *cursor is unchanged), also when cursor, *cursor or term is null. */
EK_API char *ek_get_token(const char **cursor, const char *term);

/** Reentrant splitter; s is modified. Consecutive delimiters give no empty
 * tokens. */
EK_API char *ek_strtok(char *s, const char *delim, char **state);

/** Compare with only 'A'..'Z' folded; the result is the difference of the
 * first differing pair of folded bytes (unsigned), 0 when equal. */
EK_API int ek_strcasecmp(const char *a, const char *b);
/** As ek_strcasecmp() over at most n bytes of a; at least one pair is always
 * compared, so ek_strncasecmp("", "x", 0) is not 0. */
EK_API int ek_strncasecmp(const char *a, const char *b, uint32_t n);

EK_END_DECLS

#endif /* EKUTIL_STR_H */
