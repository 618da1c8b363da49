// Records the messages logged while an instance is alive: the context, its
// class, the level, the format, the formatted text and the line as the logger
// formats it (with its context prefixes).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ekutil/class.h"
#include "ekutil/log.h"

struct LoggedMessage {
    void *ctx;               // may point to a context that lived only during the call
    std::string class_name;  // of ctx, when ctx is a class context
    int class_version;
    int level_field;   // of ctx's class: offsets of the level adjustment
    int parent_field;  // and of the parent pointer
    int level;
    std::string format;
    std::string message;  // the formatted text, without prefix
    std::string line;     // as the default callback would print it, prefix included
};

class LogCapture {
public:
    LogCapture()
    {
        messages().clear();
        ek_log_set_callback(record);
    }
    ~LogCapture() { ek_log_set_callback(nullptr); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static const std::vector<LoggedMessage> &logged() { return messages(); }
    static void clear() { messages().clear(); }

private:
    static std::vector<LoggedMessage> &messages()
    {
        static std::vector<LoggedMessage> store;
        return store;
    }

    static void record(void *ctx, int level, const char *fmt, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        char message[1024];
        std::vsnprintf(message, sizeof(message), fmt, args);
        char line[1024] = "";
        int at_line_start = 1;
        ek_log_format_line(ctx, level, fmt, copy, line, sizeof(line), &at_line_start);
        va_end(copy);
        const EKClass *cls = ctx ? *static_cast<const EKClass *const *>(ctx) : nullptr;
        messages().push_back({ctx, cls ? cls->name : "", cls ? cls->version : 0, cls ? cls->log_level_field : 0,
                              cls ? cls->parent_field : 0, level, fmt, message, line});
    }
};
