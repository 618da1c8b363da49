// String utilities.

#include "ekutil/str.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ekutil/mem.h"

namespace {

// Prefix tests, searching, bounded copying and appending, formatted allocation, token splitting
// and case-blind comparison for C strings. Both prefix tests run one matching loop with a
// different equality rule, and the substring search retries the case-blind test at each position.
// The bounded functions report the length the full result needs, held to 32 bits, so a caller
// detects a cut when that value reaches the buffer size. Token reading takes two passes, one to
// measure and one to unescape into memory from ek_malloc. Both splitters keep their position in a
// caller-held pointer between calls.
constexpr bool is_token_space(char c)
{
    return c == ' ' || c == '\n' || c == '\t';
}

// Folds only A to Z, whatever the locale, whereas the prefix tests that use std::toupper follow
// it.
constexpr unsigned char fold_ascii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

template <typename Same>
int match_prefix(const char *str, const char *prefix, const char **rest, Same same)
{
    // The end of str needs no test of its own: its zero byte differs from the nonzero prefix byte,
    // so the loop returns 0 there. On a mismatch *rest stays untouched.
    while (*prefix) {
        if (!same(static_cast<unsigned char>(*prefix), static_cast<unsigned char>(*str)))
            return 0;
        ++prefix;
        ++str;
    }
    if (rest)
        *rest = str;
    return 1;
}

// Where the token starting at in stops: the first byte of term outside
// escapes and quotes, or the end of the text. The token takes at most as
// many bytes as the text up to there.
const char *token_end(const char *in, const char *term)
{
    while (*in && !std::strchr(term, *in)) {
        // A backslash as the very last byte is an ordinary character; skipping two bytes there
        // would step over the terminator.
        if (*in == '\\' && in[1]) {
            in += 2;
        } else if (*in == '\'') {
            ++in;
            while (*in && *in != '\'')
                ++in;
            if (*in)
                ++in;
        } else {
            ++in;
        }
    }
    return in;
}

uint32_t clamp_length(size_t length)
{
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

}  // namespace

extern "C" {

EK_API int ek_strstart(const char *str, const char *prefix, const char **rest)
{
    return match_prefix(str, prefix, rest, [](unsigned char a, unsigned char b) { return a == b; });
}

EK_API int ek_stristart(const char *str, const char *prefix, const char **rest)
{
    return match_prefix(str, prefix, rest,
                        [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
}

EK_API char *ek_stristr(const char *haystack, const char *needle)
{
    // Testing before the end check also tries the terminator's position, so an empty needle
    // matches even an empty haystack.
    do {
        if (ek_stristart(haystack, needle, nullptr))
            return const_cast<char *>(haystack);
    } while (*haystack++);
    return nullptr;
}

EK_API uint32_t ek_strlcpy(char *dst, const char *src, uint32_t size)
{
    const size_t length = std::strlen(src);
    if (size > 0) {
        const size_t copied = length < size - 1 ? length : size - 1;
        std::memmove(dst, src, copied);
        dst[copied] = '\0';
    }
    return clamp_length(length);
}

EK_API uint32_t ek_strlcat(char *dst, const char *src, uint32_t size)
{
    const size_t length = std::strlen(dst);
    // With "abc" in an 8-byte buffer, appending "defghij" passes 5 as the remaining size, stores
    // "defg" and returns 3 + 7 = 10.
    if (length + 1 < size)
        return clamp_length(length + ek_strlcpy(dst + length, src, static_cast<uint32_t>(size - length)));
    return clamp_length(length + std::strlen(src));
}

EK_API uint32_t ek_strlcatf(char *dst, uint32_t size, const char *fmt, ...)
{
    const size_t length = std::strlen(dst);
    va_list args;
    va_start(args, fmt);
    // With no terminator inside size bytes nothing is written, and the text is only measured for
    // the return value.
    const int written = length < size ? std::vsnprintf(dst + length, size - length, fmt, args)
                                      : std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    return clamp_length(length + (written > 0 ? static_cast<size_t>(written) : 0));
}

EK_API char *ek_asprintf(const char *fmt, ...)
{
    if (!fmt)
        return nullptr;
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring call uses up args, so the writing call needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    char *text = nullptr;
    if (length >= 0 && length < 0x7FFFFFFF) {
        text = static_cast<char *>(ek_malloc(static_cast<uint32_t>(length) + 1));
        if (text && std::vsnprintf(text, static_cast<size_t>(length) + 1, fmt, again) < 0)
            ek_freep(&text);
    }
    va_end(again);
    return text;
}

EK_API char *ek_d2str(double d)
{
    auto *text = static_cast<char *>(ek_malloc(16));
    if (text)
        std::snprintf(text, 16, "%f", d);
    return text;
}

EK_API char *ek_get_token(const char **cursor, const char *term)
{
    if (!cursor || !*cursor || !term)
        return nullptr;
    const char *in = *cursor;
    while (is_token_space(*in))
        ++in;
    // Sized by this token alone, not by the rest of the text: reading a
    // string of n tokens stays linear in its length.
    const size_t length = static_cast<size_t>(token_end(in, term) - in);
    // Keeps length + 1 within 32 bits; the cast below would otherwise wrap to 0.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    auto *token = static_cast<char *>(ek_malloc(static_cast<uint32_t>(length + 1)));
    if (!token)
        return nullptr;

    char *out = token;
    // Everything before the protected end came from an escape or a closed
    // quote (or precedes one) and survives the trailing-space trim.
    char *protected_end = token;
    // Must consume input by the same rules as token_end, which sized the buffer. *cursor ends on
    // the terminator, not past it.
    while (*in && !std::strchr(term, *in)) {
        if (*in == '\\' && in[1]) {
            *out++ = in[1];
            in += 2;
            protected_end = out;
        } else if (*in == '\'') {
            ++in;
            while (*in && *in != '\'')
                *out++ = *in++;
            if (*in) {
                ++in;
                // An unclosed quote does not get here, so its trailing white space is still
                // trimmed.
                protected_end = out;
            }
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    while (out > protected_end && is_token_space(out[-1]))
        *--out = '\0';
    *cursor = in;
    return token;
}

EK_API char *ek_strtok(char *s, const char *delim, char **state)
{
    if (!s && !(s = *state))
        return nullptr;
    s += std::strspn(s, delim);
    if (!*s) {
        *state = nullptr;
        return nullptr;
    }
    // The search starts at s + 1 because strspn already showed that *s is no delimiter.
    char *end = s + 1 + std::strcspn(s + 1, delim);
    if (*end) {
        *end = '\0';
        *state = end + 1;
    } else {
        *state = nullptr;
    }
    return s;
}

EK_API int ek_strcasecmp(const char *a, const char *b)
{
    unsigned char ca, cb;
    do {
        ca = fold_ascii(static_cast<unsigned char>(*a++));
        cb = fold_ascii(static_cast<unsigned char>(*b++));
    } while (ca && ca == cb);
    // Folding to lower case decides the order of the characters between Z and a: '_' against 'A'
    // gives 95 - 97 = -2.
    return ca - cb;
}

EK_API int ek_strncasecmp(const char *a, const char *b, uint32_t n)
{
    uint32_t read = 0;
    unsigned char ca, cb;
    do {
        ca = fold_ascii(static_cast<unsigned char>(*a++));
        cb = fold_ascii(static_cast<unsigned char>(*b++));
        ++read;
    } while (read < n && ca && ca == cb);
    return ca - cb;
}

}  // extern "C"
