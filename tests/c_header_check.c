/* Compiled as C99 with -Wall -Wextra -pedantic -Werror: every public header
 * must be plain C. Linked against the shared library, so it also proves that
 * the names it calls are exported. */
#include <ekutil/ekutil.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

int main(void)
{
    char buf[64];
    if (ekutil_version() != 0x332764u) {
        fprintf(stderr, "version mismatch\n");
        return 1;
    }
    if (ek_strerror(EKERROR_EOF, buf, sizeof(buf)) != 0 || strcmp(buf, "End of file") != 0) {
        fprintf(stderr, "strerror mismatch\n");
        return 1;
    }
    /* The format checker of the conversions the library implements (C99, on
     * MinGW too): these must not warn. */
    ek_log(NULL, EK_LOG_DEBUG, "%zu %lld %hhd %" PRId64 "\n", (size_t)1, (long long)2, (signed char)3, (int64_t)4);
    puts(ekutil_license());
    return 0;
}
