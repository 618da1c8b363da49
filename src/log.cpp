// Levelled logging through one process-wide callback.

#include "ekutil/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/lock.h"

namespace {

constexpr int line_capacity = 1024;

// The settings: each read once per message, so a message is filtered,
// formatted and delivered with the settings as they were when it began.
constinit std::atomic<int> global_level{EK_LOG_INFO};
constinit std::atomic<int> global_flags{0};
// The callback inside a struct: as a template argument the bare function
// pointer type would lose attributes its va_list parameter carries on some
// targets.
struct Callback {
    EKLogCallback function;
};
constinit std::atomic<Callback> global_callback{Callback{ek_log_default_callback}};
static_assert(std::atomic<Callback>::is_always_lock_free);

// The default callback's memory, shared by every thread that logs. All of it
// belongs to the lock: a message is composed, compared with the last line and
// written as one unit, so lines never tear and a repeat count counts one
// line across all threads. Nothing that runs a caller's code (a class's
// item_name) happens under the lock.
struct DefaultCallbackState {
    ek::platform::Lock lock;
    // Written under the lock; read without it only as a hint of whether the
    // next text needs the context prefix.
    std::atomic<int> line_start{1};
    char previous_line[line_capacity] = {};
    int repeat_count = 0;
    int terminal_state = 0;  // 0 unknown, 1 standard error is a terminal, -1 it is not
    int colour_state = -1;   // -1 undecided, 0 no colour, 1 colour
};
constinit DefaultCallbackState logger;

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

// The prefix of a context with a class: its parent's first, when it has one.
void append_context_prefix(char *line, int line_size, void *ctx, const EKClass *cls)
{
    if (cls->parent_field) {
        void *parent = field_at<void *>(ctx, cls->parent_field);
        if (const EKClass *parent_cls = class_of(parent))
            append_prefix(line, line_size, parent, parent_cls);
    }
    append_prefix(line, line_size, ctx, cls);
}

void dispatch(void *ctx, int level, const char *fmt, va_list args)
{
    EKLogCallback callback = global_callback.load(std::memory_order_acquire).function;
    if (!callback)
        callback = ek_log_default_callback;
    callback(ctx, level, fmt, args);
}

// "    Last message repeated N times" and its end character, uncoloured.
void write_repeat_notice(char end)
{
    char notice[64];
    std::snprintf(notice, sizeof(notice), "    Last message repeated %d times%c", logger.repeat_count, end);
    ek::platform::write_stderr(notice, false, 0);
}

void write_message(const char *text, int level)
{
    if (logger.colour_state < 0) {
        const bool opted_out = ek::platform::env_exists("NO_COLOR") ||
                               ek::platform::env_exists("EK_LOG_FORCE_NOCOLOR");
        // Escape sequences are only for a terminal: redirected text stays as it is.
        logger.colour_state = (logger.terminal_state == 1 && !opted_out) ? 1 : 0;
    }
    ek::platform::write_stderr(text, logger.colour_state == 1, band_colours[band_of(level)]);
}

// The default callback's work once the text is known, under the lock: the
// line is prefix then message, bounded as one formatted line would be (the
// message's own buffer when there is no prefix).
void emit(const char *prefix, char *message, int level, int flags)
{
    char prefixed[line_capacity];
    char *line = message;
    if (*prefix) {
        line = prefixed;
        const size_t prefix_length = std::strlen(prefix);
        std::memcpy(line, prefix, prefix_length + 1);
        if (prefix_length + 1 < line_capacity) {
            const size_t length = std::min(std::strlen(message), line_capacity - 1 - prefix_length);
            std::memcpy(line + prefix_length, message, length);
            line[prefix_length + length] = '\0';
        }
    }
    const size_t length = std::strlen(line);
    const int line_start = length > 0 && line[length - 1] == '\n';
    logger.line_start.store(line_start, std::memory_order_relaxed);

    if (logger.terminal_state == 0)
        logger.terminal_state = ek::platform::stderr_is_terminal() ? 1 : -1;

    if (line_start && (flags & EK_LOG_COLLAPSE_REPEATS) && std::strcmp(line, logger.previous_line) == 0) {
        if (logger.repeat_count == INT_MAX) {
            // The count would overflow: report the run so far and count anew.
            write_repeat_notice('\n');
            logger.repeat_count = 0;
        }
        ++logger.repeat_count;
        if (logger.terminal_state == 1)
            write_repeat_notice('\r');
        return;
    }
    if (logger.repeat_count > 0) {
        write_repeat_notice('\n');
        logger.repeat_count = 0;
    }
    std::memcpy(logger.previous_line, line, sizeof(logger.previous_line));

    for (char *p = line; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c >= 0x01 && c <= 0x07) || (c >= 0x0E && c <= 0x1F))
            *p = '?';
    }
    write_message(line, level);
}

// The default callback for a message that passed the level filter.
__attribute__((noinline)) void print_message(void *ctx, int level, const char *fmt, va_list args)
{
    const int flags = global_flags.load(std::memory_order_relaxed);

    // The message and, when the text probably starts a line, the prefix are
    // formatted before the lock is taken.
    char message[line_capacity];
    message[0] = '\0';
    va_list copy;
    va_copy(copy, args);
    append_v(message, line_capacity, fmt, copy);
    va_end(copy);
    const EKClass *cls = class_of(ctx);
    char prefix[line_capacity];
    prefix[0] = '\0';
    bool prefixed = false;
    if (cls && logger.line_start.load(std::memory_order_relaxed)) {
        append_context_prefix(prefix, line_capacity, ctx, cls);
        prefixed = true;
    }
    for (;;) {
        {
            ek::platform::LockGuard guard(logger.lock);
            const bool needs_prefix = cls && logger.line_start.load(std::memory_order_relaxed);
            if (!needs_prefix || prefixed) {
                emit(needs_prefix ? prefix : "", message, level, flags);
                return;
            }
        }
        // Another thread ended a line after the hint was read.
        append_context_prefix(prefix, line_capacity, ctx, cls);
        prefixed = true;
    }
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
    if (*at_line_start && cls)
        append_context_prefix(line, line_size, ctx, cls);
    va_list copy;
    va_copy(copy, args);
    append_v(line, line_size, fmt, copy);
    va_end(copy);
    const size_t length = std::strlen(line);
    *at_line_start = length > 0 && line[length - 1] == '\n';
}

EK_API void ek_log_default_callback(void *ctx, int level, const char *fmt, va_list args)
{
    // The filter alone, lock-free and with no buffers to set up.
    if (level > global_level.load(std::memory_order_relaxed))
        return;
    print_message(ctx, level, fmt, args);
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
    return global_level.load(std::memory_order_relaxed);
}

EK_API void ek_log_set_level(int level)
{
    global_level.store(level, std::memory_order_relaxed);
}

EK_API void ek_log_set_flags(int flags)
{
    global_flags.store(flags, std::memory_order_relaxed);
}

EK_API void ek_log_set_callback(EKLogCallback callback)
{
    // Released, so that a callback sees what its installer wrote before.
    global_callback.store(Callback{callback}, std::memory_order_release);
}

}  // extern "C"
