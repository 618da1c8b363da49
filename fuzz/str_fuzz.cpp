// Tokenises arbitrary texts with ek_get_token() (as the option strings do)
// and splits them with ek_strtok(); every token must be terminated and the
// cursors must only move forward within the text.

#include <string>

#include "ekutil/mem.h"
#include "ekutil/str.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1)
        return 0;
    // The first byte chooses the terminator sets.
    static const char *const term_sets[] = {"=", ":", "=:", ",;", "", " ", "'\\", "\t\n"};
    const char *term = term_sets[data[0] & 7];
    const char *delim = term_sets[(data[0] >> 3) & 7];
    ek_fuzz::Text text(data + 1, size - 1);
    const char *const begin = text.get();
    const char *const end = begin + std::strlen(begin);

    const char *cursor = begin;
    for (int tokens = 0; tokens <= static_cast<int>(size); ++tokens) {
        const char *before = cursor;
        char *token = ek_get_token(&cursor, term);
        if (!token) {
            EK_FUZZ_CHECK(cursor == before);
            break;
        }
        EK_FUZZ_CHECK(cursor >= before && cursor <= end);
        // A token is never longer than the text it came from.
        EK_FUZZ_CHECK(std::strlen(token) <= static_cast<size_t>(cursor - before));
        ek_free(token);
        if (!*cursor)
            break;
        ++cursor; // skip the terminator, as the option-string reader does
    }

    // ek_strtok() works in place on a copy of exactly the text's size.
    ek_fuzz::Text copy(data + 1, size - 1);
    char *state = nullptr;
    char *const copy_begin = copy.get();
    char *const copy_end = copy_begin + std::strlen(copy_begin);
    for (char *s = copy_begin, *token; (token = ek_strtok(s, delim, &state)); s = nullptr) {
        EK_FUZZ_CHECK(token >= copy_begin && token < copy_end);
        EK_FUZZ_CHECK(*token != '\0');
        for (const char *c = token; *c; ++c)
            EK_FUZZ_CHECK(!*delim || !std::strchr(delim, *c));
    }
    return 0;
}
