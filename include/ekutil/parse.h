/*
 * Parsers for the textual forms of picture sizes, frame rates, ratios,
 * colours, dates, durations and "key=value" query tags.
 */
#ifndef EKUTIL_PARSE_H
#define EKUTIL_PARSE_H

#include <stdint.h>
#include <time.h>
#include "attributes.h"

EK_BEGIN_DECLS

/* Reads a point in time or, when duration is non-zero, a signed duration,
 * into *result in microseconds.
 * Point in time: "now" (or "n", "no", any case) for the current time, else an
 * optional date "YYYY-MM-DD" or "YYYYMMDD" (today when absent), an optional
 * "T", "t" or space, and a required time of day "HH:MM:SS" or "HHMMSS",
 * optionally followed by "." and up to six fraction digits. A final "Z" or
 * "z" reads the text as UTC, otherwise as local time.
 * Duration: an optional "-", then "HH:MM:SS" (hours 0-23) or a number of
 * seconds, with the same optional fraction.
 * Returns 0, or EKERROR(EINVAL) with *result set to INT64_MIN. Characters
 * after what was read are ignored. */
EK_API int ek_parse_time(int64_t *result, const char *text, int duration);

/* Seconds since 1970-01-01 00:00:00 UTC of a broken-down UTC time, computed
 * in 64 bits without touching the time zone; no field is normalised, and the
 * week day, year day and daylight-saving fields are ignored. */
EK_API time_t ek_timegm(const struct tm *date);

/* Looks tag up in a query string "?name=value&name=value..." (the "?" is
 * optional). The value of each element examined is copied into value
 * (capacity value_size >= 1, always terminated, "+" turned into a space);
 * returns 1 when an element named tag (case-sensitive) was found, its value
 * then in value, else 0. */
EK_API int ek_find_info_tag(char *value, int value_size, const char *tag, const char *query);

EK_END_DECLS

#endif /* EKUTIL_PARSE_H */
