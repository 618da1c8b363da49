// Standard error as a console, for the logger: the terminal test, the
// environment and coloured output. Implemented in src/platform/<system>/console.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek::platform {

// True when standard error (descriptor 2) is a terminal.
bool stderr_is_terminal();

// True when the environment variable exists, whatever its value.
bool env_exists(const char *name);

// Console text attributes in the 4-bit form the logger's colour table uses:
// 1 blue, 2 green, 4 red, 8 intensity.
using ConsoleAttribute = uint16_t;

// Writes text to standard error, in the given colour when colour is true.
void write_stderr(const char *text, bool colour, ConsoleAttribute attribute);

#if defined(_WIN32)
// The console calls behind the colours, so that a test can put a console of
// its own in their place.
struct ConsoleCalls {
    void *(*std_error_handle)();
    bool (*get_attributes)(void *console, ConsoleAttribute *attributes);
    bool (*set_attributes)(void *console, ConsoleAttribute attributes);
    bool (*is_console)();  // standard error is a console (_isatty)
};

// Replaces the calls (null restores the system's); the console is examined
// anew by the next coloured message.
void set_console_calls(const ConsoleCalls *calls);
#endif

}  // namespace ek::platform
