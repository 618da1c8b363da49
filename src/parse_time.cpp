// Dates, durations and query tags.

#include <cstdlib>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/parse.h"
#include "ekutil/str.h"
#include "platform/time.h"

namespace {

constexpr int64_t time_failure = INT64_MIN;
constexpr int64_t micros_per_second = 1000000;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1 to max_digits decimal digits at *p with a value in [min, max];
// *p moves past them only on success.
bool read_bounded_number(const char **p, int max_digits, int min, int max, int *value)
{
    const char *s = *p;
    if (max_digits <= 0 || !is_digit(*s))
        return false;
    int v = 0;
    int digits = 0;
    while (digits < max_digits && is_digit(*s)) {
        v = v * 10 + (*s - '0');
        ++s;
        ++digits;
    }
    if (v < min || v > max)
        return false;
    *p = s;
    *value = v;
    return true;
}

// Matches text against a pattern of literal characters and the conversions
// %H %M %S %Y %m %d (and %% for a literal "%"), filling the fields of *tm.
// Returns the text position after the match, or null.
const char *match_time_pattern(const char *text, const char *pattern, std::tm *tm)
{
    const char *p = text;
    for (; *pattern; ++pattern) {
        if (*pattern != '%') {
            if (*p != *pattern)
                return nullptr;
            ++p;
            continue;
        }
        int value = 0;
        switch (*++pattern) {
        case 'H':
            if (!read_bounded_number(&p, 2, 0, 23, &value))
                return nullptr;
            tm->tm_hour = value;
            break;
        case 'M':
            if (!read_bounded_number(&p, 2, 0, 59, &value))
                return nullptr;
            tm->tm_min = value;
            break;
        case 'S':
            if (!read_bounded_number(&p, 2, 0, 59, &value))
                return nullptr;
            tm->tm_sec = value;
            break;
        case 'Y':
            if (!read_bounded_number(&p, 4, 0, 9999, &value))
                return nullptr;
            tm->tm_year = value - 1900;
            break;
        case 'm':
            if (!read_bounded_number(&p, 2, 1, 12, &value))
                return nullptr;
            tm->tm_mon = value - 1;
            break;
        case 'd':
            if (!read_bounded_number(&p, 2, 1, 31, &value))
                return nullptr;
            tm->tm_mday = value;
            break;
        case '%':
            if (*p != '%')
                return nullptr;
            ++p;
            break;
        default:
            return nullptr;  // also a pattern that ends in "%"
        }
    }
    return p;
}

const char *match_either(const char *text, const char *first, const char *second, std::tm *tm)
{
    const char *end = match_time_pattern(text, first, tm);
    return end ? end : match_time_pattern(text, second, tm);
}

// Up to six digits after a ".", as microseconds.
int64_t read_fraction(const char *p)
{
    if (*p != '.')
        return 0;
    ++p;
    int64_t micros = 0;
    int64_t weight = micros_per_second / 10;
    for (int i = 0; i < 6 && is_digit(p[i]); ++i, weight /= 10)
        micros += (p[i] - '0') * weight;
    return micros;
}

int64_t timegm64(const std::tm &date)
{
    int64_t y = static_cast<int64_t>(date.tm_year) + 1900;
    int64_t m = static_cast<int64_t>(date.tm_mon) + 1;
    const int64_t d = date.tm_mday;
    // January and February count as months 13 and 14 of the previous year,
    // so that the leap day ends a year; 719469 makes 1970-01-01 day 0.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const int64_t days = d + (153 * m - 457) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 719469;
    return days * 86400 + static_cast<int64_t>(date.tm_hour) * 3600 + static_cast<int64_t>(date.tm_min) * 60 +
           date.tm_sec;
}

// Seconds of a duration text (after its sign) and where its fraction starts.
bool parse_duration_seconds(const char *text, int64_t *seconds, const char **rest)
{
    std::tm tm{};
    if (const char *end = match_time_pattern(text, "%H:%M:%S", &tm)) {
        *seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
        *rest = end;
        return true;
    }
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    // Larger counts would leave the range of microseconds (a saturated
    // conversion lands here too).
    constexpr long long limit = (INT64_MAX - micros_per_second) / micros_per_second;
    if (value > limit || value < -limit)
        return false;
    *seconds = value;
    *rest = end;
    return true;
}

bool parse_point_in_time(const char *text, int64_t *micros)
{
    const int64_t now = ek::platform::current_time();
    const size_t length = std::strlen(text);
    const bool utc = length > 0 && (text[length - 1] == 'Z' || text[length - 1] == 'z');

    if (ek_strncasecmp(text, "now", static_cast<uint32_t>(length)) == 0) {
        *micros = now * micros_per_second;
        return true;
    }

    std::tm tm{};
    const char *p = match_either(text, "%Y-%m-%d", "%Y%m%d", &tm);
    if (!p) {
        // No date: today's, in the zone the text is read in.
        if (!(utc ? ek::platform::utc_time(now, &tm) : ek::platform::local_time(now, &tm)))
            return false;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        p = text;
    }
    if (*p == 'T' || *p == 't' || *p == ' ')
        ++p;
    p = match_either(p, "%H:%M:%S", "%H%M%S", &tm);
    if (!p)
        return false;
    tm.tm_isdst = -1;
    const int64_t seconds = utc ? timegm64(tm) : ek::platform::local_to_calendar(&tm);
    *micros = seconds * micros_per_second + read_fraction(p);
    return true;
}

int parse_time(int64_t *result, const char *text, int duration)
{
    int64_t total = 0;
    if (duration) {
        const bool negative = *text == '-';
        if (negative)
            ++text;
        int64_t seconds = 0;
        const char *rest = nullptr;
        if (!parse_duration_seconds(text, &seconds, &rest)) {
            *result = time_failure;
            return EKERROR(EINVAL);
        }
        total = seconds * micros_per_second + read_fraction(rest);
        if (negative)
            total = -total;
    } else if (!parse_point_in_time(text, &total)) {
        *result = time_failure;
        return EKERROR(EINVAL);
    }
    *result = total;
    return 0;
}

// Copies text up to one of the stop characters into out (capacity size >= 1,
// always terminated, "+" as a space when plus_as_space); characters that do
// not fit are skipped. Returns the position of the stop character or end.
const char *copy_field(const char *p, const char *stops, char *out, size_t size, bool plus_as_space)
{
    size_t n = 0;
    for (; *p && !std::strchr(stops, *p); ++p) {
        if (n + 1 < size)
            out[n++] = (plus_as_space && *p == '+') ? ' ' : *p;
    }
    out[n] = '\0';
    return p;
}

int find_info_tag(char *value, int value_size, const char *tag, const char *query)
{
    const size_t size = value_size > 0 ? static_cast<size_t>(value_size) : 0;
    const char *p = query;
    if (*p == '?')
        ++p;
    for (;;) {
        char name[128];
        p = copy_field(p, "=&", name, sizeof(name), false);
        if (*p == '=') {
            ++p;
            if (size)
                p = copy_field(p, "&", value, size, true);
            else
                p += std::strcspn(p, "&");
        } else if (size) {
            value[0] = '\0';
        }
        if (std::strcmp(name, tag) == 0)
            return 1;
        if (*p != '&')
            return 0;
        ++p;
    }
}

}  // namespace

extern "C" {

EK_API int ek_parse_time(int64_t *result, const char *text, int duration)
{
    if (!result)
        return EKERROR(EINVAL);
    if (!text) {
        *result = time_failure;
        return EKERROR(EINVAL);
    }
    return parse_time(result, text, duration);
}

EK_API time_t ek_timegm(const struct tm *date)
{
    // A 32-bit time_t (32-bit Windows, 32-bit glibc) cannot hold every date:
    // those are reported as -1 rather than wrapped into another date.
    const int64_t seconds = timegm64(*date);
    const auto narrowed = static_cast<time_t>(seconds);
    return static_cast<int64_t>(narrowed) == seconds ? narrowed : static_cast<time_t>(-1);
}

EK_API int ek_find_info_tag(char *value, int value_size, const char *tag, const char *query)
{
    if (!tag || !query || (!value && value_size > 0))
        return 0;
    return find_info_tag(value, value_size, tag, query);
}

}  // extern "C"
