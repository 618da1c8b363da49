/*
 * Carries what the tool says: results to standard output, messages to standard error. Library
 * messages arrive through log_callback, which joins fragments into lines; take_line prints them at
 * once, or holds errors so that fail can give them as the reason. command_name, log_pending and
 * held are the state these functions share. flush_log has to run at the end to print what is left,
 * and out_flush after it, since a write error ends the process.
 */
#include "report.h"

#include "options.h"

#include <ekutil/error.h>
#include <ekutil/log.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace ektool {

namespace {

std::string command_name;
std::string log_pending;        // text of a library message whose line feed has not come yet
std::deque<std::string> held;   // library errors waiting to become the reason of a failure

std::string vformat(const char *fmt, va_list args)
{
    // The first pass only measures and uses up its argument list, so it runs on a copy and the
    // second pass gets the original.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

void vmessage(const char *fmt, va_list args)
{
    const std::string text = vformat(fmt, args);
    if (!command_name.empty())
        std::fprintf(stderr, "ekutil: %s: %s\n", command_name.c_str(), text.c_str());
    else
        std::fprintf(stderr, "ekutil: %s\n", text.c_str());
}

void take_line(int level, std::string line)
{
    line = printable(line);
    if (level <= EK_LOG_ERROR)
        held.push_back(line);
    else
        message("%s", line.c_str());
}

// The library names no object here: only the message text is kept, without
// the "[Class @ address]" prefix the default callback prints.
void log_callback(void *, int level, const char *fmt, va_list args)
{
    // A message above the level is dropped before it can be held, so with errors filtered out fail
    // falls back on its code.
    if (level > ek_log_get_level())
        return;
    log_pending += vformat(fmt, args);
    // A call with "a", a line feed and "b" hands on "a" and keeps "b" for the next one; a line
    // gets the level of the call that ended it.
    for (size_t end; (end = log_pending.find('\n')) != std::string::npos;) {
        take_line(level, log_pending.substr(0, end));
        log_pending.erase(0, end + 1);
    }
}

[[noreturn]] void write_failed()
{
    const int errnum = errno;
    if (errnum)
        std::fprintf(stderr, "ekutil: write error: %s\n", std::strerror(errnum));
    else
        std::fprintf(stderr, "ekutil: write error\n");
    // Nothing more can reach the reader; leave without flushing again.
    std::_Exit(exit_failure);
}

bool plain_name_char(unsigned char c, bool first)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80)
        return true;
    // strchr also finds the terminating zero, so a NUL byte has to be ruled out here.
    if (std::strchr("%+,-./@]_{}", c))
        return c != '\0';
    // Plain within a name but not at its start, where a shell would expand ~ or begin a comment at
    // #.
    return !first && (c == '~' || c == '#');
}

}  // namespace

void set_command(const std::string &name) { command_name = name; }

void message(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vmessage(fmt, args);
    va_end(args);
}

int usage_error(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vmessage(fmt, args);
    va_end(args);
    if (!command_name.empty())
        std::fprintf(stderr, "Try 'ekutil %s --help' for more information.\n", command_name.c_str());
    else
        std::fprintf(stderr, "Try 'ekutil --help' for more information.\n");
    return exit_usage;
}

int fail(const std::string &what, int code)
{
    std::string why;
    // The oldest held error becomes the reason and code goes unused; later ones stay for
    // flush_log.
    if (held.empty()) {
        why = error_text(code);
    } else {
        why = held.front();
        held.pop_front();
    }
    message("%s: %s", what.c_str(), why.c_str());
    return exit_failure;
}

int fail_errno(const std::string &what, int errnum)
{
    message("%s: %s", what.c_str(), std::strerror(errnum ? errnum : EIO));
    return exit_failure;
}

std::string error_text(int code)
{
    char text[128];
    if (ek_strerror(code, text, sizeof(text)) == 0)
        return text;
    // Codes in this range are taken as negated errno values: -13 gives the text for errno 13.
    if (code < 0 && code > -4096)
        return std::strerror(-code);
    std::snprintf(text, sizeof(text), "error code %d", code);
    return text;
}

std::string printable(const std::string &text)
{
    std::string shown = text;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

std::string quote(const std::string &name)
{
    // There are three forms: a plain name as it is, it's in double quotes, and the rest, such as
    // an empty name or one with a space, in single quotes.
    bool plain = !name.empty(), has_single = false, control = false, special_in_double = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        plain = plain && plain_name_char(c, i == 0);
        has_single = has_single || c == '\'';
        control = control || c < 0x20 || c == 0x7F;
        special_in_double = special_in_double || std::strchr("\"$`\\!", c);
    }
    if (plain)
        return name;
    if (has_single && !control && !special_in_double)
        return '"' + name + '"';
    // Single quotes; a quote or a control character closes them for a
    // moment: 'it'\''s', 'a'$'\n''b'.
    std::string quoted = "'";
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\'') {
            quoted += "'\\''";
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char letters[] = "abtnvfr";
            char escape[8];
            // Codes 7 to 13 index letters: a line feed, 10, takes letters[3], which is n. Others
            // are written in octal, so 27 gives \033.
            if (c >= 7 && c <= 13)
                std::snprintf(escape, sizeof(escape), "\\%c", letters[c - 7]);
            else
                std::snprintf(escape, sizeof(escape), "\\%03o", c);
            quoted += std::string("'$'") + escape + "''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

void install_log_callback() { ek_log_set_callback(log_callback); }

void flush_log()
{
    if (!log_pending.empty()) {
        // The level of an unfinished line isn't kept, so it is printed as information and not
        // held.
        take_line(EK_LOG_INFO, log_pending);
        log_pending.clear();
    }
    for (const std::string &line : held)
        message("%s", line.c_str());
    held.clear();
}

void out_write(const void *data, size_t size)
{
    // An empty vector may have a null data pointer, so a size of 0 skips the call.
    if (size && std::fwrite(data, 1, size, stdout) != size)
        write_failed();
}

void out_text(const std::string &text) { out_write(text.data(), text.size()); }

void out_printf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = vformat(fmt, args);
    va_end(args);
    out_text(text);
}

void out_flush()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        write_failed();
}

}  // namespace ektool
