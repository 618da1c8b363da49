// Records the messages logged while an instance is alive: level, format and
// the line as the logger formats it (with its context prefixes).
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "ekutil/log.h"

struct LoggedMessage {
    int level;
    std::string format;
    std::string line;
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

    const std::vector<LoggedMessage> &logged() const { return messages(); }
    void clear() { messages().clear(); }

private:
    static std::vector<LoggedMessage> &messages()
    {
        static std::vector<LoggedMessage> store;
        return store;
    }

    static void record(void *ctx, int level, const char *fmt, va_list args)
    {
        char line[1024] = "";
        int at_line_start = 1;
        ek_log_format_line(ctx, level, fmt, args, line, sizeof(line), &at_line_start);
        messages().push_back({level, fmt, line});
    }
};
