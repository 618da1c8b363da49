// Levelled logging through one process-wide callback.

#include "ekutil/log.h"

#include <array>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/console.h"

namespace {

constexpr int line_capacity = 1024;

int global_level = EK_LOG_INFO;
int global_flags = 0;
EKLogCallback global_callback = ek_log_default_callback;

// The default callback's own state, shared by every thread that logs.
int line_start = 1;
char previous_line[line_capacity];
int repeat_count = 0;
int terminal_state = 0;  // 0 unknown, 1 standard error is a terminal, -1 it is not
int colour_state = -1;   // -1 undecided, 0 no colour, 1 colour

// Console attributes by band (level >> 3, clamped to 0..6).
constexpr std::array<ek::platform::ConsoleAttribute, 7> band_colours{12, 12, 12, 14, 7, 7, 10};

int band_of(int level)
{
    const int band = level >> 3;
    return band < 0 ? 0 : band > 6 ? 6 : band;
}

const EKClass *class_of(void *ctx)
{
    return ctx ? *static_cast<const EKClass **>(ctx) : nullptr;
}

template <typename T>
T field_at(void *ctx, int32_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(ctx) + offset, sizeof(value));
    return value;
}

// Appends formatted text to the string in line, bounded by its capacity.
void append_v(char *line, int line_size, const char *fmt, va_list args)
{
    const size_t length = std::strlen(line);
    if (length + 1 < static_cast<size_t>(line_size))
        std::vsnprintf(line + length, static_cast<size_t>(line_size) - length, fmt, args);
}

void append(char *line, int line_size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    append_v(line, line_size, fmt, args);
    va_end(args);
}

void append_prefix(char *line, int line_size, void *ctx, const EKClass *cls)
{
    constexpr int pointer_digits = static_cast<int>(sizeof(void *) * 2);
    append(line, line_size, "[%s @ %0*" PRIxPTR "] ", cls->item_name(ctx), pointer_digits,
           reinterpret_cast<uintptr_t>(ctx));
}

void dispatch(void *ctx, int level, const char *fmt, va_list args)
{
    EKLogCallback callback = global_callback ? global_callback : ek_log_default_callback;
    callback(ctx, level, fmt, args);
}

// "    Last message repeated N times" and its end character, uncoloured.
void write_repeat_notice(char end)
{
    char notice[64];
    std::snprintf(notice, sizeof(notice), "    Last message repeated %d times%c", repeat_count, end);
    ek::platform::write_stderr(notice, false, 0);
}

void write_message(const char *text, int level)
{
    if (colour_state < 0) {
        const bool opted_out = ek::platform::env_exists("NO_COLOR") ||
                               ek::platform::env_exists("EK_LOG_FORCE_NOCOLOR");
        // Escape sequences are only for a terminal: redirected text stays as it is.
        colour_state = (terminal_state == 1 && !opted_out) ? 1 : 0;
    }
    ek::platform::write_stderr(text, colour_state == 1, band_colours[band_of(level)]);
}

}  // namespace

extern "C" {

EK_API void ek_log_format_line(void *ctx, int level, const char *fmt, va_list args, char *line,
                               int line_size, int *at_line_start)
{
    (void)level;
    if (line_size <= 0) {
        *at_line_start = 0;
        return;
    }
    line[0] = '\0';
    const EKClass *cls = class_of(ctx);
    if (*at_line_start && cls) {
        if (cls->parent_field) {
            void *parent = field_at<void *>(ctx, cls->parent_field);
            if (const EKClass *parent_cls = class_of(parent))
                append_prefix(line, line_size, parent, parent_cls);
        }
        append_prefix(line, line_size, ctx, cls);
    }
    va_list copy;
    va_copy(copy, args);
    append_v(line, line_size, fmt, copy);
    va_end(copy);
    const size_t length = std::strlen(line);
    *at_line_start = length > 0 && line[length - 1] == '\n';
}

EK_API void ek_log_default_callback(void *ctx, int level, const char *fmt, va_list args)
{
    if (level > global_level)
        return;

    char line[line_capacity];
    ek_log_format_line(ctx, level, fmt, args, line, sizeof(line), &line_start);

    if (terminal_state == 0)
        terminal_state = ek::platform::stderr_is_terminal() ? 1 : -1;

    if (line_start && (global_flags & EK_LOG_COLLAPSE_REPEATS) && std::strcmp(line, previous_line) == 0) {
        if (repeat_count == INT_MAX) {
            // The count would overflow: report the run so far and count anew.
            write_repeat_notice('\n');
            repeat_count = 0;
        }
        ++repeat_count;
        if (terminal_state == 1)
            write_repeat_notice('\r');
        return;
    }
    if (repeat_count > 0) {
        write_repeat_notice('\n');
        repeat_count = 0;
    }
    std::memcpy(previous_line, line, sizeof(previous_line));

    for (char *p = line; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c >= 0x01 && c <= 0x07) || (c >= 0x0E && c <= 0x1F))
            *p = '?';
    }
    write_message(line, level);
}

EK_API void ek_vlog(void *ctx, int level, const char *fmt, va_list args)
{
    dispatch(ctx, level, fmt, args);
}

EK_API void ek_log(void *ctx, int level, const char *fmt, ...)
{
    const EKClass *cls = class_of(ctx);
    if (cls && cls->version >= EK_CLASS_LOG_LEVEL_FIELD_MIN_VERSION && level >= EK_LOG_FATAL &&
        cls->log_level_field)
        level = static_cast<int>(static_cast<uint32_t>(level) +
                                 static_cast<uint32_t>(field_at<int32_t>(ctx, cls->log_level_field)));
    va_list args;
    va_start(args, fmt);
    dispatch(ctx, level, fmt, args);
    va_end(args);
}

EK_API int ek_log_get_level(void)
{
    return global_level;
}

EK_API void ek_log_set_level(int level)
{
    global_level = level;
}

EK_API void ek_log_set_flags(int flags)
{
    global_flags = flags;
}

EK_API void ek_log_set_callback(EKLogCallback callback)
{
    global_callback = callback;
}

}  // extern "C"
