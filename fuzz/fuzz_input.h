// Helpers shared by the fuzz targets: inputs as exactly sized NUL-terminated
// texts (so that a read past the terminator is a sanitizer report), a quiet
// log, and an invariant check that aborts with a message.
#ifndef EKUTIL_FUZZ_INPUT_H
#define EKUTIL_FUZZ_INPUT_H

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ekutil/log.h"

#define EK_FUZZ_CHECK(cond)                                                               \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace ek_fuzz {

// Silences the library's log once per process: only sanitizer reports and
// failed invariants should reach the terminal.
inline void quiet_log()
{
    static const bool done = [] {
        ek_log_set_level(EK_LOG_QUIET);
        return true;
    }();
    (void)done;
}

// A heap copy of size bytes plus a terminator, in a block of exactly that
// size. Bytes equal to 0 inside the data stay: the text then ends early,
// as it would for a C caller.
class Text {
public:
    Text(const uint8_t *data, size_t size) : text_(static_cast<char *>(std::malloc(size + 1)))
    {
        if (size)
            std::memcpy(text_, data, size);
        text_[size] = '\0';
    }
    ~Text() { std::free(text_); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    char *get() const { return text_; }

private:
    char *text_;
};

// True when the string s lies NUL-terminated within its first capacity bytes.
inline bool terminated_within(const char *s, size_t capacity)
{
    return std::memchr(s, '\0', capacity) != nullptr;
}

// True when the expression text calls while(), which runs as long as its
// condition holds: "while(1,0)" never ends and would only be reported as a
// timeout. The parser drops white space anywhere ("wh ile" is while), so
// look for the name in a copy without it.
inline bool calls_while(const char *text)
{
    const size_t size = std::strlen(text) + 1;
    char *compact = static_cast<char *>(std::malloc(size));
    size_t n = 0;
    for (const char *c = text; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            compact[n++] = *c;
    compact[n] = '\0';
    const bool found = std::strstr(compact, "while") != nullptr;
    std::free(compact);
    return found;
}

} // namespace ek_fuzz

#endif
