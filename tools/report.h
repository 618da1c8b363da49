// What the tool tells the user: messages on standard error in the form
// "ekutil: CMD: what failed: why", the library's log messages folded into
// them, and checked writes to standard output.
#ifndef EKUTIL_TOOLS_REPORT_H
#define EKUTIL_TOOLS_REPORT_H

#include <cstddef>
#include <string>

#if defined(__MINGW32__)
#  define EKTOOL_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__)
#  define EKTOOL_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#  define EKTOOL_PRINTF(fmt, first)
#endif

namespace ektool {

// The command named in messages and in the "Try ... --help" hint; empty
// before one is chosen.
void set_command(const std::string &name);

// "ekutil: CMD: <text>" on standard error.
void message(const char *fmt, ...) EKTOOL_PRINTF(1, 2);

// message(), then the hint to the command's help; returns exit_usage.
int usage_error(const char *fmt, ...) EKTOOL_PRINTF(1, 2);

// "ekutil: CMD: <what>: <why>", where why is what the library logged at the
// error level while the command ran, else the meaning of code. Returns
// exit_failure.
int fail(const std::string &what, int code);

// "ekutil: CMD: <what>: <the C library's text for errnum>"; exit_failure.
int fail_errno(const std::string &what, int errnum);

// The words for an error code of the library or a negated errno value.
std::string error_text(int code);

// text with every control character shown as '?'.
std::string printable(const std::string &text);

// A file name as it appears in messages: as it is when it is plain, else
// quoted the way a shell reads it back.
std::string quote(const std::string &name);

// Sends the library's messages through the tool: messages more verbose than
// the log level are dropped, errors are held as the "why" of the next
// failure, the others are printed as messages.
void install_log_callback();

// Prints the held library messages that no failure has used.
void flush_log();

// Checked writes to standard output. A failed write reports
// "ekutil: write error: <why>" and ends the program with exit_failure.
void out_write(const void *data, size_t size);
void out_text(const std::string &text);
void out_printf(const char *fmt, ...) EKTOOL_PRINTF(1, 2);
// Flushes standard output; a failure is reported as above.
void out_flush();

}  // namespace ektool

#endif
