// Timecode records, validation, drop-frame numbering and the text and SMPTE
// forms.

#include "ekutil/timecode.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/str.h"

namespace {

constexpr uint32_t no_rate = 0xFFFFFFFFu;

// Real frames per ten minutes at 30000/1001, and per minute that drops two
// labels.
constexpr int64_t frames_per_10_minutes = 17982;
constexpr int64_t frames_per_dropped_minute = 1798;

uint32_t rounded_fps(EKRational rate)
{
    if (rate.num == 0 || rate.den == 0)
        return no_rate;
    // 64-bit so that no rate overflows; the stored value is the 32-bit one.
    return static_cast<uint32_t>((int64_t{rate.num} + rate.den / 2) / rate.den);
}

int validate(const EKTimecode &tc, void *log_ctx)
{
    if (tc.fps == 0) {
        ek_log(log_ctx, EK_LOG_ERROR, "Timecode frame rate must be specified\n");
        return EKERROR(EINVAL);
    }
    if (tc.flags & EK_TIMECODE_DROP_FRAME) {
        if (tc.fps == 30)
            return 0;
        ek_log(log_ctx, EK_LOG_ERROR, "Drop frame is only allowed with 30000/1001 FPS\n");
        return EKERROR(EINVAL);
    }
    if (tc.fps != 24 && tc.fps != 25 && tc.fps != 30) {
        ek_log(log_ctx, EK_LOG_ERROR, "Timecode frame rate not supported\n");
        return EKERROR_PATCHWELCOME;
    }
    return 0;
}

// Labels 0 and 1 are skipped at the start of every minute except every
// tenth. Division truncates, so the first two frames of a ten-minute block
// (m of 0 or 1) add nothing.
int64_t drop_frame_label(int64_t framenum)
{
    const int64_t blocks = framenum / frames_per_10_minutes;
    const int64_t m = framenum % frames_per_10_minutes;
    return framenum + 18 * blocks + 2 * ((m - 2) / frames_per_dropped_minute);
}

int64_t label_number(const EKTimecode &tc, int framenum)
{
    const int64_t n = int64_t{framenum} + tc.start;
    return (tc.flags & EK_TIMECODE_DROP_FRAME) ? drop_frame_label(n) : n;
}

// Formatters divide by fps; a record whose rate gave 0 or the -1 marker (or
// any value that is negative as a signed rate) has no usable rate.
bool usable_fps(uint32_t fps)
{
    return fps != 0 && fps <= INT32_MAX;
}

// One %d of the text pattern: optional white space and sign, then digits.
// A value outside int is refused rather than read as some other number.
bool scan_int(const char *&p, int &value)
{
    char *end;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

// Reads "%d:%d:%d%c%d"; false unless all five items are read.
bool scan_timecode(const char *p, int &hh, int &mm, int &ss, char &separator, int &ff)
{
    if (!p || !scan_int(p, hh) || *p++ != ':' || !scan_int(p, mm) || *p++ != ':' || !scan_int(p, ss))
        return false;
    if (*p == '\0')
        return false;
    separator = *p++;
    return scan_int(p, ff);
}

constexpr uint32_t bcd_field(uint32_t value, int tens_bits)
{
    return (value % 10) | ((value / 10) & ((1u << tens_bits) - 1)) << 4;
}

// Units digit in the low nibble, tens above it; a units digit above 9 makes
// the field 0.
constexpr uint32_t bcd_value(uint32_t field, int tens_bits)
{
    const uint32_t units = field & 0xF;
    return units > 9 ? 0 : units + 10 * ((field >> 4) & ((1u << tens_bits) - 1));
}

char *print_fields(char *buf, uint32_t hh, uint32_t mm, uint32_t ss, bool drop_frame, uint32_t ff)
{
    std::snprintf(buf, EK_TIMECODE_STR_SIZE, "%02u:%02u:%02u%c%02u", hh, mm, ss, drop_frame ? ';' : ':', ff);
    return buf;
}

}  // namespace

extern "C" {

EK_API int ek_timecode_init(EKTimecode *tc, EKRational rate, int flags, int frame_start, void *log_ctx)
{
    if (!tc)
        return EKERROR(EINVAL);
    *tc = EKTimecode{};
    tc->start = frame_start;
    tc->flags = static_cast<uint32_t>(flags);
    tc->rate = rate;
    tc->fps = rounded_fps(rate);
    return validate(*tc, log_ctx);
}

EK_API int ek_timecode_init_from_string(EKTimecode *tc, EKRational rate, const char *str, void *log_ctx)
{
    static constexpr char syntax_message[] = "Unable to parse timecode, syntax: hh:mm:ss[:;.]ff\n";
    int hh, mm, ss, ff;
    char separator;
    if (!tc)
        return EKERROR(EINVAL);
    if (!scan_timecode(str, hh, mm, ss, separator, ff)) {
        ek_log(log_ctx, EK_LOG_ERROR, syntax_message);
        return EKERROR_INVALIDDATA;
    }
    *tc = EKTimecode{};
    // Any separator other than ':' (';', '.', ...) means drop frame.
    tc->flags = separator != ':' ? EK_TIMECODE_DROP_FRAME : 0;
    tc->rate = rate;
    tc->fps = rounded_fps(rate);
    const int ret = validate(*tc, log_ctx);
    if (ret < 0)
        return ret;
    int64_t start = ((int64_t{hh} * 3600 + int64_t{mm} * 60 + ss) * tc->fps) + ff;
    if (tc->flags & EK_TIMECODE_DROP_FRAME) {
        const int64_t minutes = int64_t{hh} * 60 + mm;
        start -= 2 * (minutes - minutes / 10);
    }
    if (start < INT32_MIN || start > INT32_MAX) {
        ek_log(log_ctx, EK_LOG_ERROR, syntax_message);
        return EKERROR_INVALIDDATA;
    }
    tc->start = static_cast<int32_t>(start);
    return 0;
}

EK_API int ek_timecode_adjust_ntsc_framenum(int framenum)
{
    // Wraps like the 32-bit label it stands for when framenum is near the limit.
    return static_cast<int>(drop_frame_label(framenum));
}

EK_API uint32_t ek_timecode_get_smpte_from_framenum(const EKTimecode *tc, int framenum)
{
    const bool drop_frame = tc->flags & EK_TIMECODE_DROP_FRAME;
    uint32_t word = drop_frame ? 1u << 30 : 0;
    if (!usable_fps(tc->fps))
        return word;
    const uint64_t n = static_cast<uint32_t>(label_number(*tc, framenum));
    const uint64_t fps = tc->fps;
    const auto ff = static_cast<uint32_t>(n % fps);
    const auto ss = static_cast<uint32_t>(n / fps % 60);
    const auto mm = static_cast<uint32_t>(n / (fps * 60) % 60);
    const auto hh = static_cast<uint32_t>(n / (fps * 3600) % 24);
    word |= bcd_field(hh, 2) | bcd_field(mm, 3) << 8 | bcd_field(ss, 3) << 16 | bcd_field(ff, 2) << 24;
    return word;
}

EK_API char *ek_timecode_make_string(const EKTimecode *tc, char *buf, int framenum)
{
    if (!usable_fps(tc->fps)) {
        std::snprintf(buf, EK_TIMECODE_STR_SIZE, "--:--:--:--");
        return buf;
    }
    int64_t n = label_number(*tc, framenum);
    const bool negative = n < 0;
    if (negative)
        n = -n;
    const int64_t fps = tc->fps;
    const long long ff = n % fps;
    const long long ss = n / fps % 60;
    const long long mm = n / (fps * 60) % 60;
    long long hh = n / (fps * 3600);
    if (tc->flags & EK_TIMECODE_WRAP_24H)
        hh %= 24;
    const char *sign = negative && (tc->flags & EK_TIMECODE_ALLOW_NEGATIVE) ? "-" : "";
    // Rates far from the valid ones can give wide fields: format in full, then
    // cut to the fixed size.
    char text[64];
    std::snprintf(text, sizeof(text), "%s%02lld:%02lld:%02lld%c%02lld", sign, hh, mm, ss,
                  (tc->flags & EK_TIMECODE_DROP_FRAME) ? ';' : ':', ff);
    ek_strlcpy(buf, text, EK_TIMECODE_STR_SIZE);
    return buf;
}

EK_API char *ek_timecode_make_smpte_tc_string(char *buf, uint32_t tcsmpte, int prevent_df)
{
    return print_fields(buf, bcd_value(tcsmpte, 2), bcd_value(tcsmpte >> 8, 3), bcd_value(tcsmpte >> 16, 3),
                        (tcsmpte & (1u << 30)) && !prevent_df, bcd_value(tcsmpte >> 24, 2));
}

EK_API char *ek_timecode_make_mpeg_tc_string(char *buf, uint32_t tc25bit)
{
    return print_fields(buf, (tc25bit >> 19) & 0x1F, (tc25bit >> 13) & 0x3F, (tc25bit >> 6) & 0x3F,
                        (tc25bit >> 24) & 1, tc25bit & 0x3F);
}

}  // extern "C"
