// What the tests need of the system beyond standard C++, on POSIX systems
// and on Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

// The POSIX environment calls through the runtime's. An empty value removes
// a variable there: the runtime's environment cannot hold one.
inline int setenv(const char *name, const char *value, int)
{
    return _putenv_s(name, value);
}

inline int unsetenv(const char *name)
{
    return _putenv_s(name, "");
}
#else
#include <unistd.h>
#endif

namespace portable {

// The variable the library reads for the temporary directory.
#if defined(_WIN32)
inline constexpr const char *temp_directory_variable = "TMP";
#else
inline constexpr const char *temp_directory_variable = "TMPDIR";
#endif

// Digits of a pointer printed by the logger: two per byte.
inline std::string pointer_hex(const void *p)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%0*llx", static_cast<int>(sizeof(void *) * 2),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// A new, empty directory under the system's temporary directory, with a
// name no other test run uses.
inline std::string make_scratch_directory(const char *stem)
{
    std::random_device device;
    std::mt19937_64 rng((uint64_t{device()} << 32) ^ device());
    for (;;) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / (stem + std::to_string(rng() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(dir, error))
            return dir.generic_string();
        if (error)
            return "";
    }
}

inline void remove_tree(const std::string &dir)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

}  // namespace portable
