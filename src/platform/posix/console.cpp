// Standard error as a console: terminal test, environment and coloured output.
// Colours are rendered as ANSI SGR sequences and reset after each message.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace ek::platform {

bool stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool env_exists(const char *name)
{
    return std::getenv(name) != nullptr;
}

namespace {

// The SGR foreground colour nearest to a 4-bit console attribute.
const char *sgr_sequence(ConsoleAttribute attribute)
{
    static constexpr const char *normal[8] = {"\033[30m", "\033[34m", "\033[32m", "\033[36m",
                                              "\033[31m", "\033[35m", "\033[33m", "\033[37m"};
    static constexpr const char *bright[8] = {"\033[90m", "\033[94m", "\033[92m", "\033[96m",
                                              "\033[91m", "\033[95m", "\033[93m", "\033[97m"};
    const unsigned rgb = attribute & 7u;
    return (attribute & 8u) ? bright[rgb] : normal[rgb];
}

}  // namespace

void write_stderr(const char *text, bool colour, ConsoleAttribute attribute)
{
    if (colour)
        std::fputs(sgr_sequence(attribute), stderr);
    std::fputs(text, stderr);
    if (colour)
        std::fputs("\033[0m", stderr);
}

}  // namespace ek::platform
