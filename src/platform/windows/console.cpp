// Standard error as a Windows console: the terminal test, the environment
// and coloured output through the console's text attributes, restored after
// each message. Output into a file or pipe is written unchanged.

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/lock.h"

namespace ek::platform {

namespace {

void *system_error_handle()
{
    return GetStdHandle(STD_ERROR_HANDLE);
}

bool system_get_attributes(void *console, ConsoleAttribute *attributes)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(static_cast<HANDLE>(console), &info))
        return false;
    *attributes = info.wAttributes;
    return true;
}

bool system_set_attributes(void *console, ConsoleAttribute attributes)
{
    return SetConsoleTextAttribute(static_cast<HANDLE>(console), attributes) != 0;
}

bool system_is_console()
{
    return ::_isatty(2) != 0;
}

constexpr ConsoleCalls system_calls{system_error_handle, system_get_attributes, system_set_attributes,
                                    system_is_console};

// The console as first seen by a coloured message: its handle and the
// attributes to restore. Taken once, under the lock, as the calls change only
// through set_console_calls.
Lock console_lock;
const ConsoleCalls *calls = &system_calls;
bool console_known = false;
bool console_usable = false;
void *console_handle = nullptr;
ConsoleAttribute saved_attributes = 0;

void learn_console()
{
    console_known = true;
    console_handle = calls->std_error_handle();
    console_usable = console_handle && console_handle != INVALID_HANDLE_VALUE &&
                     calls->get_attributes(console_handle, &saved_attributes);
}

}  // namespace

void set_console_calls(const ConsoleCalls *replacement)
{
    LockGuard guard(console_lock);
    calls = replacement ? replacement : &system_calls;
    console_known = false;
}

bool stderr_is_terminal()
{
    LockGuard guard(console_lock);
    return calls->is_console();
}

bool env_exists(const char *name)
{
    return std::getenv(name) != nullptr;
}

void write_stderr(const char *text, bool colour, ConsoleAttribute attribute)
{
    if (!colour) {
        std::fputs(text, stderr);
        return;
    }
    LockGuard guard(console_lock);
    if (!console_known)
        learn_console();
    if (!console_usable) {
        std::fputs(text, stderr);
        return;
    }
    // The band's foreground over the console's own background.
    const ConsoleAttribute background = saved_attributes & 0xF0;
    std::fflush(stderr);
    calls->set_attributes(console_handle, static_cast<ConsoleAttribute>(attribute | background));
    std::fputs(text, stderr);
    std::fflush(stderr);
    calls->set_attributes(console_handle, saved_attributes);
}

}  // namespace ek::platform
