// String utilities.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ekutil/mem.h"
#include "ekutil/str.h"

namespace {

// Checks the string helpers against exact results: prefix and search functions, bounded copy and
// append, allocating formatters, the quoting tokenizer, an in-place splitter and case-blind
// comparison. Results from the allocating functions belong to the test and go back through
// ek_free; the tokenizer tests mostly do this through token(), which turns a result into a
// std::string. Two tests touch the allocator itself: one lowers the size limit and must raise it
// again, the other makes allocations fail in turn.
TEST(Str, PrefixTests)
{
    const char *rest = "untouched";
    EXPECT_EQ(ek_strstart("foobar", "foo", &rest), 1);
    EXPECT_STREQ(rest, "bar");
    // Reset, so that the failed match below shows that the out pointer is left alone and not set
    // to null or to the text.
    rest = "untouched";
    EXPECT_EQ(ek_strstart("fo", "foo", &rest), 0);
    EXPECT_STREQ(rest, "untouched");
    EXPECT_EQ(ek_strstart("abc", "", &rest), 1);
    EXPECT_STREQ(rest, "abc");
    EXPECT_EQ(ek_strstart("Foobar", "foo", nullptr), 0);

    EXPECT_EQ(ek_stristart("FooBar", "fOO", &rest), 1);
    EXPECT_STREQ(rest, "Bar");
    EXPECT_EQ(ek_stristart("Fo", "foo", nullptr), 0);

    const char *hay = "Hello World";
    EXPECT_EQ(ek_stristr(hay, "WORLD"), hay + 6);
    EXPECT_EQ(ek_stristr(hay, ""), hay);
    EXPECT_EQ(ek_stristr(hay, "worlds"), nullptr);
    EXPECT_EQ(ek_stristr("", "a"), nullptr);
    // The match starts inside a failed attempt: from index 0 "aaa" differs from "AAB" at its third
    // character, so the search has to resume at index 1 and not behind the mismatch.
    const char *repeated = "aaab";
    EXPECT_EQ(ek_stristr(repeated, "AAB"), repeated + 1);
}

TEST(Str, BoundedCopyAndConcatenation)
{
    char buf[8];
    // The result is the length of the source, not of the copy: 6 is not below the size 4, which is
    // how a caller learns that the text was cut to 3 characters and a terminator.
    EXPECT_EQ(ek_strlcpy(buf, "abcdef", 4), 6u);
    EXPECT_STREQ(buf, "abc");
    // The fill shows that a size of 0 writes nothing, not even a terminator.
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(ek_strlcpy(buf, "abcdef", 0), 6u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(ek_strlcpy(buf, "abc", sizeof(buf)), 3u);
    EXPECT_STREQ(buf, "abc");

    // The result is the length the full text would have had, 3 + 5 = 8. A buffer of 8 holds 7
    // characters and the terminator, so the 'h' is lost.
    EXPECT_EQ(ek_strlcat(buf, "defgh", sizeof(buf)), 8u);
    EXPECT_STREQ(buf, "abcdefg");
    // The string already fills the buffer: nothing is written.
    EXPECT_EQ(ek_strlcat(buf, "xyz", sizeof(buf)), 10u);
    EXPECT_STREQ(buf, "abcdefg");
    // The size given is smaller than the string already there. The result still counts the whole
    // string, 7 + 3 = 10, and the string is not shortened to fit.
    EXPECT_EQ(ek_strlcat(buf, "xyz", 3), 10u);
    EXPECT_STREQ(buf, "abcdefg");

    char f[16] = "n=";
    EXPECT_EQ(ek_strlcatf(f, sizeof(f), "%d,%s", 42, "abc"), 8u);
    EXPECT_STREQ(f, "n=42,abc");
    // 8 characters are present and 10 are wanted, so the result is 18. A capacity of 16 leaves
    // room for 7 more, "0123456".
    EXPECT_EQ(ek_strlcatf(f, sizeof(f), "%s", "0123456789"), 18u);
    EXPECT_STREQ(f, "n=42,abc0123456");
    EXPECT_EQ(ek_strlcatf(f, 4, "%s", "zz"), 17u);  // length beyond the capacity
    EXPECT_STREQ(f, "n=42,abc0123456");
}

TEST(Str, FormattedAllocation)
{
    char *s = ek_asprintf("%s-%05d-%c", "abc", 42, 'z');
    EXPECT_STREQ(s, "abc-00042-z");
    ek_free(s);
    char *empty = ek_asprintf("%s", "");
    EXPECT_STREQ(empty, "");
    ek_free(empty);
    std::string big(5000, 'q');
    char *long_text = ek_asprintf("<%s>", big.c_str());
    EXPECT_EQ(std::strlen(long_text), 5002u);
    ek_free(long_text);

    char *d = ek_d2str(3.5);
    EXPECT_STREQ(d, "3.500000");
    ek_free(d);
    // No format at all: nothing to print, and no crash.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    const char *no_format = nullptr;
    EXPECT_EQ(ek_asprintf(no_format), nullptr);
#pragma GCC diagnostic pop

    // Printed in full, 1e30 has 31 digits before the point, so the cut falls inside the integer
    // part and neither the point nor the decimals appear.
    char *huge = ek_d2str(1e30);
    EXPECT_EQ(std::strlen(huge), 15u);  // cut to 15 characters
    EXPECT_EQ(std::strncmp(huge, "100000000000000", 15), 0);
    ek_free(huge);
}

// The library formats with C99 conversions on every target (on Windows too,
// whose runtime has a dialect of its own): the same texts everywhere. The
// conversions narrow as they print: an int where %hhd expects a char.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Str, FormattingIsTheSameOnEveryTarget)
{
    // Each text is allocated while the array is built and freed in the loop below. The narrowing
    // cases keep the low bits: 300 - 256 = 44 for a char, 70000 - 65536 = 4464 for a short. 2.675
    // has no exact double and lies slightly below, hence 2.67; 0.25 is exact, and its tie goes to
    // the even digit, 0.2.
    struct Case {
        char *text;
        const char *expected;
    } cases[] = {
        {ek_asprintf("%zu|%zd", size_t{4000000000u}, ptrdiff_t{-7}), "4000000000|-7"},
        {ek_asprintf("%lld|%llu", -9223372036854775807LL - 1, 18446744073709551615ULL),
         "-9223372036854775808|18446744073709551615"},
        {ek_asprintf("%" PRId64 "|%" PRIx64, INT64_C(-5000000000), UINT64_C(0xfedcba9876543210)),
         "-5000000000|fedcba9876543210"},
        {ek_asprintf("%hhd|%hhu|%hd", 300, 300, 70000), "44|44|4464"},
        {ek_asprintf("%g|%g|%e|%.3e", 1e-5, 1e100, 1.5, 123456.0), "1e-05|1e+100|1.500000e+00|1.235e+05"},
        {ek_asprintf("%f|%g|%F|%.2f", HUGE_VAL, -HUGE_VAL, HUGE_VAL, 2.675), "inf|-inf|INF|2.67"},
        {ek_asprintf("%g|%5.1f|%-6g|", std::nan(""), 0.25, 0.5), "nan|  0.2|0.5   |"},
        {ek_asprintf("%a|%j" "d|%t" "d", 1.0, intmax_t{-1}, ptrdiff_t{3}), "0x1p+0|-1|3"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.text, c.expected);
        ek_free(c.text);
    }
}
#pragma GCC diagnostic pop

// Copies the token and frees the original. Null becomes "<null>", because a std::string must not
// be built from a null pointer and the mismatch then shows in the failure text.
std::string token(const char **cursor, const char *term)
{
    char *t = ek_get_token(cursor, term);
    std::string s = t ? t : "<null>";
    ek_free(t);
    return s;
}

TEST(Str, TokenQuotingAndEscaping)
{
    // rest is where the cursor must stop: on the terminator, not behind it, or at the end of the
    // text. In the first case the leading blank is skipped, the escaped one kept, the quotes
    // removed and the blank before the comma trimmed, which leaves "a b c d".
    const struct {
        const char *input;
        const char *term;
        const char *token;
        const char *rest;
    } cases[] = {
        {" a\\ b 'c d' ,more", ",", "a b c d", ",more"},
        {"  key=value", "=", "key", "=value"},
        {"abc  \t\n", ",", "abc", ""},
        {"a\\ ", ",", "a ", ""},                     // an escaped space survives the trim
        {"'x  '  ", ",", "x  ", ""},                 // closed quote protects its spaces
        {"ab'cd  ", ",", "abcd", ""},                // unclosed quote: its trailing space goes
        {"end\\", ",", "end\\", ""},                 // a final backslash is literal
        {"a\\,b,c", ",", "a,b", ",c"},
        {"'a,b':c", ":", "a,b", ":c"},
        {"", ":", "", ""},
        {":x", ":", "", ":x"},
        {"in ner words :", ":", "in ner words", ":"},
    };
    for (const auto &c : cases) {
        const char *cursor = c.input;
        EXPECT_EQ(token(&cursor, c.term), c.token) << c.input;
        EXPECT_STREQ(cursor, c.rest) << c.input;
    }

    // Null arguments give the failure result, the cursor untouched.
    const char *cursor = "a=b";
    // A cursor that holds null is a different case from a null address of a cursor; both are
    // tried.
    const char *none = nullptr;
    EXPECT_EQ(ek_get_token(&cursor, nullptr), nullptr);
    EXPECT_EQ(ek_get_token(&none, "="), nullptr);
    EXPECT_EQ(ek_get_token(nullptr, "="), nullptr);
    EXPECT_STREQ(cursor, "a=b");
    EXPECT_EQ(none, nullptr);
}

TEST(Str, TokenizerOnOptionString)
{
    const char *cursor = "b=1M:mode=fast";
    std::vector<std::string> parts;
    // The tokenizer stops on the terminator, so the loop has to step over it: a call that starts
    // on one returns an empty token and does not move, and the loop would not end. The inner test
    // keeps the cursor from passing the final zero.
    while (*cursor) {
        parts.push_back(token(&cursor, "=:"));
        if (*cursor)
            ++cursor;
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"b", "1M", "mode", "fast"}));
}

TEST(Str, TokenMemoryIsSizedByTheTokenNotTheRestOfTheText)
{
    // A short key in front of a long text needs a short block: reading the
    // pairs of a long option string allocates in proportion to its tokens.
    std::string text = "key='a:b':";
    text.append(100000, 'v');
    // The text is 10 + 100000 characters long, so a block sized by what remains of it would exceed
    // this limit and the call would return null.
    ek_max_alloc(1000);
    const char *cursor = text.c_str();
    char *key = ek_get_token(&cursor, ":");
    // Raised before the assertions, so that nothing after this line runs under the small limit.
    ek_max_alloc(0x7FFFFFFF);
    EXPECT_STREQ(key, "key=a:b");
    // Index 9 is the colon after the closing quote; the one at index 6 is quoted and does not end
    // the token.
    EXPECT_EQ(cursor, text.c_str() + 9);
    ek_free(key);
}

TEST(Str, Strtok)
{
    // An array and not a literal: a splitter in the manner of strtok ends its tokens by writing
    // into the text.
    char text[] = ",,a,,b";
    char *state = nullptr;
    EXPECT_STREQ(ek_strtok(text, ",", &state), "a");
    EXPECT_STREQ(ek_strtok(nullptr, ",", &state), "b");
    // The state is null as soon as the last token is out, and the next call with a null text takes
    // that as the end.
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(ek_strtok(nullptr, ",", &state), nullptr);

    char only[] = ";;;";
    EXPECT_EQ(ek_strtok(only, ";", &state), nullptr);
    EXPECT_EQ(state, nullptr);

    char multi[] = "x y\tz";
    EXPECT_STREQ(ek_strtok(multi, " \t", &state), "x");
    EXPECT_STREQ(ek_strtok(nullptr, " \t", &state), "y");
    EXPECT_STREQ(ek_strtok(nullptr, " \t", &state), "z");
    EXPECT_EQ(ek_strtok(nullptr, " \t", &state), nullptr);
}

TEST(Str, CaseInsensitiveComparison)
{
    EXPECT_LT(ek_strcasecmp("ABC", "abd"), 0);
    EXPECT_EQ(ek_strcasecmp("HeLLo", "hello"), 0);
    // The value is the difference of the folded characters, 97 - 98 = -1, and not just a sign.
    EXPECT_EQ(ek_strcasecmp("a", "B"), 'a' - 'b');
    EXPECT_EQ(ek_strcasecmp("abc", "ab"), 'c');
    // Bytes compare as unsigned, 0 - 255; as signed characters 0xff would be -1 and the result +1.
    EXPECT_EQ(ek_strcasecmp("", "\xff"), -255);
    // Only ASCII capitals fold: 0xC4 and 0xE4 differ.
    EXPECT_NE(ek_strcasecmp("\xc4", "\xe4"), 0);
    // '[' follows 'Z' and lies 32 below '{', the same distance as between the cases, so a fold
    // reaching one character too far would make them equal.
    EXPECT_EQ(ek_strcasecmp("[", "{"), '[' - '{');

    EXPECT_EQ(ek_strncasecmp("nowhere", "NOW", 3), 0);
    // A count of 0 still compares one pair of characters, here the terminator with 'n'. The usual
    // strncasecmp returns 0 for this, so the two are not interchangeable.
    EXPECT_NE(ek_strncasecmp("", "now", 0), 0);
    EXPECT_EQ(ek_strncasecmp("abc", "abd", 2), 0);
    EXPECT_LT(ek_strncasecmp("abc", "abd", 3), 0);
    EXPECT_EQ(ek_strncasecmp("ABC", "abc", 100), 0);
    EXPECT_EQ(ek_strncasecmp("x", "y", 0), 'x' - 'y');
}

TEST(Str, NewStringsFailCleanly)
{
    // Each function makes one allocation: when it fails the result is null
    // and a token's cursor has not moved.
    using Make = char *(*)(const char **);
    // One signature for the four, so that a single loop can drive them; the first three ignore the
    // cursor.
    const Make makers[] = {
        [](const char **) { return ek_asprintf("%d-%s", 42, "x"); },
        [](const char **) { return ek_d2str(2.5); },
        [](const char **) { return ek_strdup("copy"); },
        [](const char **cursor) { return ek_get_token(cursor, ":"); },
    };
    for (Make make : makers) {
        const char *const text = " 'a b':c";
        const char *cursor = text;
        const uint32_t allocations = walk_allocation_failures(
            [&](uint32_t n) {
                // Set back for each attempt, since a call that succeeds moves the cursor and the
                // next one must start from the same text.
                cursor = text;
                ek::fail_nth_allocation(n);
                return make(&cursor);
            },
            [&](char *made, bool failed) {
                EXPECT_EQ(made == nullptr, failed);
                if (failed) {
                    EXPECT_EQ(cursor, text);
                }
                ek_free(made);
            });
        EXPECT_EQ(allocations, 1u);
    }
}

}  // namespace

