/**
 * @file
 * Parsers for the textual forms of picture sizes, frame rates, ratios,
 * colours, dates, durations and "key=value" query tags.
 */
#ifndef EKUTIL_PARSE_H
#define EKUTIL_PARSE_H

#include <stdint.h>
#include <time.h>
#include "attributes.h"
#include "rational.h"

EK_BEGIN_DECLS

/** Reads a ratio: "num:den" (two integers, nothing after them) directly, or
 * else the value of an arithmetic expression ("4/3", "1.3333") approximated
 * by ek_d2q(value, max). The fraction is reduced; no sign is normalised.
 * Messages of the expression evaluator go to log_parent with
 * log_level_offset added. Returns 0, or the evaluator's negative error (then
 * *ratio is not reliable); EKERROR(EINVAL) for a null ratio or text. */
EK_API int ek_parse_ratio(EKRational *ratio, const char *text, int max, int log_level_offset, void *log_parent);

/** Reads a picture size: an abbreviation ("vga", "hd720", ...; case-sensitive)
 * or "<width><separator><height>" with any one separator character ("x",
 * ":", ...); anything after the height is ignored. Returns 0, or
 * EKERROR(EINVAL) with the outputs untouched when a dimension is not a
 * positive int or an argument is null. */
EK_API int ek_parse_video_size(int *width, int *height, const char *text);

/** Reads a frame rate: an abbreviation ("ntsc", "pal", "film", ...) or a ratio
 * as ek_parse_ratio() with the bound 1001000, its messages raised out of
 * every named level. Returns 0, EKERROR(EINVAL) when the numerator or
 * denominator is not positive (or rate or text is null), or the ratio
 * parser's error. */
EK_API int ek_parse_video_rate(EKRational *rate, const char *text);

/** Reads a colour into rgba (red, green, blue, alpha): a colour name (any
 * case), "random" or "bikeshed", or RRGGBB / RRGGBBAA hexadecimal digits
 * after an optional "#" or "0x"; any of them may be followed by "@" and an
 * alpha: "0x" and two hexadecimal digits, or an opacity 0.0-1.0. Only the
 * first text_len characters are used (all of them when text_len is
 * negative). Errors are logged on ctx. Returns 0 or EKERROR(EINVAL); on an
 * error the bytes stored before it remain. A null rgba or text is refused
 * with EKERROR(EINVAL), unlogged. */
EK_API int ek_parse_color(uint8_t *rgba, const char *text, int text_len, void *ctx);

/** Enumerates the colour names ek_parse_color() knows, index 0 upwards, in
 * their lookup order: returns the name and stores its red, green and blue
 * bytes through rgb (when not null), or returns null past the last one. */
EK_API const char *ek_get_known_color_name(int color_idx, const uint8_t **rgb);

/** Reads a point in time or, when duration is non-zero, a signed duration,
 * into *result in microseconds.
 * Point in time: "now" (or "n", "no", any case) for the current time, else an
 * optional date "YYYY-MM-DD" or "YYYYMMDD" (today when absent), an optional
 * "T", "t" or space, and a required time of day "HH:MM:SS" or "HHMMSS",
 * optionally followed by "." and up to six fraction digits. A final "Z" or
 * "z" reads the text as UTC, otherwise as local time.
 * Duration: an optional "-", then "HH:MM:SS" (hours 0-23) or a number of
 * seconds, with the same optional fraction.
 * Returns 0, or EKERROR(EINVAL) with *result set to INT64_MIN (also for a
 * null text; a null result is refused untouched). Characters after what was
 * read are ignored. */
EK_API int ek_parse_time(int64_t *result, const char *text, int duration);

/** Seconds since 1970-01-01 00:00:00 UTC of a broken-down UTC time, computed
 * in 64 bits without touching the time zone; no field is normalised, and the
 * week day, year day and daylight-saving fields are ignored. */
EK_API time_t ek_timegm(const struct tm *date);

/** Looks tag up in a query string "?name=value&name=value..." (the "?" is
 * optional). The value of each element examined is copied into value
 * (capacity value_size >= 1, always terminated, "+" turned into a space);
 * returns 1 when an element named tag (case-sensitive) was found, its value
 * then in value, else 0 (also for a null tag or query, or a null value with
 * value_size >= 1). */
EK_API int ek_find_info_tag(char *value, int value_size, const char *tag, const char *query);

EK_END_DECLS

#endif /* EKUTIL_PARSE_H */
