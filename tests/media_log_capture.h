// Captures the messages the library logs while a test runs.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ekutil/class.h"
#include "ekutil/log.h"

struct CapturedLog {
    void *ctx;  // may point to a context that lived only during the call
    std::string class_name;  // of ctx, when ctx is a class context
    int class_version;
    int level;
    std::string message;  // the formatted text, without prefix
    std::string line;     // as the default callback would print it, prefix included
};

class LogCapture {
public:
    LogCapture()
    {
        entries().clear();
        ek_log_set_callback(&LogCapture::callback);
    }
    ~LogCapture() { ek_log_set_callback(nullptr); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static std::vector<CapturedLog> &entries()
    {
        static std::vector<CapturedLog> captured;
        return captured;
    }

private:
    static void callback(void *ctx, int level, const char *fmt, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        char message[512];
        std::vsnprintf(message, sizeof(message), fmt, args);
        char line[1024];
        int at_line_start = 1;
        ek_log_format_line(ctx, level, fmt, copy, line, sizeof(line), &at_line_start);
        va_end(copy);
        const EKClass *cls = ctx ? *static_cast<const EKClass *const *>(ctx) : nullptr;
        entries().push_back({ctx, cls ? cls->name : "", cls ? cls->version : 0, level, message, line});
    }
};
