// Sizes, rates, ratios and colours; dates, durations and query tags.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "allocation_failures.h"
#include "ekutil/error.h"
#include "ekutil/mathematics.h"
#include "ekutil/parse.h"
#include "ekutil/rational.h"
#include "ekutil/str.h"
#include "internal/log_context.h"
#include "log_capture.h"
#include "portable.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Checks text parsers against tables of inputs and expected results: picture sizes, frame rates,
// ratios, colours, times and query tags, together with the calendar conversion ek_timegm. Outputs
// are usually preset to a sentinel before a call, so a case shows both what a success writes and
// what a failure leaves alone. Tests that care about diagnostics put a LogCapture in scope before
// the call and read its messages afterwards. Two pieces of process-wide state are changed on the
// way, the TZ variable and the injected allocation failure, so these tests depend on running one
// at a time within a process.
TEST(ParseVideoSize, AbbreviationsAndNumbers)
{
    // The last rows fix the numeric form: 'x', ':' and '*' all work as the separator, and text
    // after the height is ignored, so "320x240junk" is still 320 by 240.
    struct {
        const char *text;
        int width, height;
    } sizes[] = {
        {"ntsc", 720, 480},     {"pal", 720, 576},       {"qntsc", 352, 240},    {"qpal", 352, 288},
        {"sntsc", 640, 480},    {"spal", 768, 576},      {"film", 352, 240},     {"ntsc-film", 352, 240},
        {"sqcif", 128, 96},     {"qcif", 176, 144},      {"cif", 352, 288},      {"4cif", 704, 576},
        {"16cif", 1408, 1152},  {"qqvga", 160, 120},     {"qvga", 320, 240},     {"vga", 640, 480},
        {"svga", 800, 600},     {"xga", 1024, 768},      {"uxga", 1600, 1200},   {"qxga", 2048, 1536},
        {"sxga", 1280, 1024},   {"qsxga", 2560, 2048},   {"hsxga", 5120, 4096},  {"wvga", 852, 480},
        {"wxga", 1366, 768},    {"wsxga", 1600, 1024},   {"wuxga", 1920, 1200},  {"woxga", 2560, 1600},
        {"wqsxga", 3200, 2048}, {"wquxga", 3840, 2400},  {"whsxga", 6400, 4096}, {"whuxga", 7680, 4800},
        {"cga", 320, 200},      {"ega", 640, 350},       {"hd480", 852, 480},    {"hd720", 1280, 720},
        {"hd1080", 1920, 1080}, {"1024x768", 1024, 768}, {"320:240", 320, 240},  {"320x240junk", 320, 240},
        {"7*9", 7, 9},
    };
    for (const auto &s : sizes) {
        // Neither output can legitimately be -1, so a value that was not written shows up at once.
        int w = -1, h = -1;
        EXPECT_EQ(ek_parse_video_size(&w, &h, s.text), 0) << s.text;
        EXPECT_EQ(w, s.width) << s.text;
        EXPECT_EQ(h, s.height) << s.text;
    }
    // Names are matched by case, so "VGA" fails although "vga" is known, and both dimensions must
    // be present and positive. The last text has the width 2^32 + 640, which would pass as 640 if
    // it were cut to 32 bits instead of being range checked.
    for (const char *bad : {"640", "640x", "VGA", "0x0", "-640x480", "640x-480", "", "x480", "4294967936x480"}) {
        int w = -1, h = -1;
        // A refused text must leave both outputs at -1, so a caller can keep its defaults across a
        // failure.
        EXPECT_EQ(ek_parse_video_size(&w, &h, bad), EKERROR(EINVAL)) << bad;
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
}

// Brings a fraction to lowest terms so that it can be compared field by field with a parser's
// result, for example 50/2 with divisor 2 becomes 25/1. The expected values for decimal inputs are
// built with it.
EKRational reduced(EKRational q)
{
    // The fields are widened before the absolute value is taken, so the most negative 32-bit
    // number is handled without overflow. The divisor is zero only for 0/0, which is returned as
    // it is rather than divided by zero.
    const int64_t g = ek_gcd(std::llabs(q.num), std::llabs(q.den));
    return g ? EKRational{static_cast<int32_t>(q.num / g), static_cast<int32_t>(q.den / g)} : q;
}

TEST(ParseVideoRate, AbbreviationsRatiosAndExpressions)
{
    // The same names as for sizes give rates here, but not always alike: "film" is 24/1 and
    // "ntsc-film" is 24000/1001. "50:2" shows that a ratio comes back reduced, as 25/1.
    struct {
        const char *text;
        int num, den;
    } rates[] = {{"ntsc", 30000, 1001}, {"pal", 25, 1},   {"qntsc", 30000, 1001}, {"qpal", 25, 1},
                 {"sntsc", 30000, 1001}, {"spal", 25, 1}, {"film", 24, 1},        {"ntsc-film", 24000, 1001},
                 {"25", 25, 1},          {"50:2", 25, 1}, {"30000/1001", 30000, 1001}};
    for (const auto &r : rates) {
        // 0/0 is no valid rate, so a call that reports success without writing a result fails the
        // comparisons below.
        EKRational q{0, 0};
        EXPECT_EQ(ek_parse_video_rate(&q, r.text), 0) << r.text;
        EXPECT_EQ(q.num, r.num) << r.text;
        EXPECT_EQ(q.den, r.den) << r.text;
    }
    EKRational q{0, 0};
    ASSERT_EQ(ek_parse_video_rate(&q, "29.97"), 0);
    // The expected fraction is computed by the same double conversion, with 1001000 as its limit,
    // instead of being written out. Changing the limit inside the parser therefore has to be
    // matched here.
    const EKRational expected = reduced(ek_d2q(29.97, 1001000));
    EXPECT_EQ(q.num, expected.num);
    EXPECT_EQ(q.den, expected.den);

    // A rate must be above zero: a negative value, zero and a negative denominator are refused
    // even though each is well-formed as a number or ratio.
    EXPECT_EQ(ek_parse_video_rate(&q, "-25"), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_rate(&q, "0"), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_rate(&q, "25:-1"), EKERROR(EINVAL));

    // A failed guess logs only above every named level.
    LogCapture log;
    EXPECT_LT(ek_parse_video_rate(&q, "fast"), 0);
    // The loop accepts any number of messages, including none; what it forbids is one at a level
    // below EK_LOG_ERROR + 56, since larger numbers mean less important messages.
    for (const LoggedMessage &m : log.logged())
        EXPECT_GE(m.level, EK_LOG_ERROR + 56);
}

// The class is at namespace scope because the log context keeps a pointer to it, and its name is
// what appears in the "[Caller @ " prefix checked below.
const EKClass caller_class = ek::log_context_class("Caller");

TEST(ParseRatio, IntegerPairsAndExpressions)
{
    // The max column does not bind integer pairs: "16:9" with a limit of 1 is still 16/9. Pairs
    // are reduced, so "32:18" loses its factor of 2 and "0:5" becomes 0/1, while 0:0 stays 0/0 and
    // is a success. Signs stay where they were written, as in 4/-3. The last row halves the lowest
    // int, whose absolute value does not fit in an int.
    struct {
        const char *text;
        int max, num, den;
    } cases[] = {{"16:9", 1, 16, 9},  {"16:9", 1000, 16, 9}, {"32:18", 255, 16, 9}, {"0:0", 255, 0, 0},
                 {"-4:3", 255, -4, 3}, {"4:-3", 255, 4, -3}, {" 4: 3", 255, 4, 3},  {"4/3", 255, 4, 3},
                 {"0:5", 255, 0, 1},   {"-2147483648:2", 255, -1073741824, 1}};
    for (const auto &c : cases) {
        // 7/7 is the result of no row, so an output that was never written is noticed even in the
        // 0:0 case.
        EKRational q{7, 7};
        EXPECT_EQ(ek_parse_ratio(&q, c.text, c.max, 0, nullptr), 0) << c.text;
        EXPECT_EQ(q.num, c.num) << c.text;
        EXPECT_EQ(q.den, c.den) << c.text;
    }
    EKRational q{0, 0};
    ASSERT_EQ(ek_parse_ratio(&q, "1.3333", 100, 0, nullptr), 0);
    // For a decimal the limit does count: both sides approximate 1.3333 with 100 as the bound.
    const EKRational expected = reduced(ek_d2q(1.3333, 100));
    EXPECT_EQ(q.num, expected.num);
    EXPECT_EQ(q.den, expected.den);

    // Anything after the pair goes to the evaluator, which reports under the
    // caller with the caller's offset.
    ek::LogContext caller{&caller_class, 0, nullptr};
    LogCapture log;
    // The trailing "x" stops the text from being an integer pair, and it is no valid expression
    // either. The offset 8 is added to the message's level, which is why the first message is
    // expected at EK_LOG_ERROR + 8.
    EXPECT_LT(ek_parse_ratio(&q, "16:9x", 255, 8, &caller), 0);
    // This has to be an assertion that ends the test, because the next lines index the first
    // message.
    ASSERT_FALSE(log.logged().empty());
    EXPECT_EQ(log.logged()[0].level, EK_LOG_ERROR + 8);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It stops after the '@' because what follows is not fixed.
    EXPECT_EQ(log.logged()[0].line.rfind("[Caller @ ", 0), 0u) << log.logged()[0].line;
    // Out of the int range, the pair is no pair.
    EXPECT_LT(ek_parse_ratio(&q, "99999999999:1", 255, 64, nullptr), 0);
}

// One expected colour, with int channels so that they compare directly with the parsed bytes and
// print as numbers. The table below has 147 rows and keeps the names the parser does not know, so
// that their absence is tested too.
struct CssColour {
    const char *name;
    int r, g, b;
};

// The colour keywords of web style sheets, with their standard values.
constexpr CssColour css_colours[] = {
    {"aliceblue", 240, 248, 255}, {"antiquewhite", 250, 235, 215}, {"aqua", 0, 255, 255},
    {"aquamarine", 127, 255, 212}, {"azure", 240, 255, 255}, {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196}, {"black", 0, 0, 0}, {"blanchedalmond", 255, 235, 205},
    {"blue", 0, 0, 255}, {"blueviolet", 138, 43, 226}, {"brown", 165, 42, 42},
    {"burlywood", 222, 184, 135}, {"cadetblue", 95, 158, 160}, {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30}, {"coral", 255, 127, 80}, {"cornflowerblue", 100, 149, 237},
    {"cornsilk", 255, 248, 220}, {"crimson", 220, 20, 60}, {"cyan", 0, 255, 255},
    {"darkblue", 0, 0, 139}, {"darkcyan", 0, 139, 139}, {"darkgoldenrod", 184, 134, 11},
    {"darkgray", 169, 169, 169}, {"darkgreen", 0, 100, 0}, {"darkgrey", 169, 169, 169},
    {"darkkhaki", 189, 183, 107}, {"darkmagenta", 139, 0, 139}, {"darkolivegreen", 85, 107, 47},
    {"darkorange", 255, 140, 0}, {"darkorchid", 153, 50, 204}, {"darkred", 139, 0, 0},
    {"darksalmon", 233, 150, 122}, {"darkseagreen", 143, 188, 143}, {"darkslateblue", 72, 61, 139},
    {"darkslategray", 47, 79, 79}, {"darkslategrey", 47, 79, 79}, {"darkturquoise", 0, 206, 209},
    {"darkviolet", 148, 0, 211}, {"deeppink", 255, 20, 147}, {"deepskyblue", 0, 191, 255},
    {"dimgray", 105, 105, 105}, {"dimgrey", 105, 105, 105}, {"dodgerblue", 30, 144, 255},
    {"firebrick", 178, 34, 34}, {"floralwhite", 255, 250, 240}, {"forestgreen", 34, 139, 34},
    {"fuchsia", 255, 0, 255}, {"gainsboro", 220, 220, 220}, {"ghostwhite", 248, 248, 255},
    {"gold", 255, 215, 0}, {"goldenrod", 218, 165, 32}, {"gray", 128, 128, 128},
    {"green", 0, 128, 0}, {"greenyellow", 173, 255, 47}, {"grey", 128, 128, 128},
    {"honeydew", 240, 255, 240}, {"hotpink", 255, 105, 180}, {"indianred", 205, 92, 92},
    {"indigo", 75, 0, 130}, {"ivory", 255, 255, 240}, {"khaki", 240, 230, 140},
    {"lavender", 230, 230, 250}, {"lavenderblush", 255, 240, 245}, {"lawngreen", 124, 252, 0},
    {"lemonchiffon", 255, 250, 205}, {"lightblue", 173, 216, 230}, {"lightcoral", 240, 128, 128},
    {"lightcyan", 224, 255, 255}, {"lightgoldenrodyellow", 250, 250, 210}, {"lightgray", 211, 211, 211},
    {"lightgreen", 144, 238, 144}, {"lightgrey", 211, 211, 211}, {"lightpink", 255, 182, 193},
    {"lightsalmon", 255, 160, 122}, {"lightseagreen", 32, 178, 170}, {"lightskyblue", 135, 206, 250},
    {"lightslategray", 119, 136, 153}, {"lightslategrey", 119, 136, 153}, {"lightsteelblue", 176, 196, 222},
    {"lightyellow", 255, 255, 224}, {"lime", 0, 255, 0}, {"limegreen", 50, 205, 50},
    {"linen", 250, 240, 230}, {"magenta", 255, 0, 255}, {"maroon", 128, 0, 0},
    {"mediumaquamarine", 102, 205, 170}, {"mediumblue", 0, 0, 205}, {"mediumorchid", 186, 85, 211},
    {"mediumpurple", 147, 112, 219}, {"mediumseagreen", 60, 179, 113}, {"mediumslateblue", 123, 104, 238},
    {"mediumspringgreen", 0, 250, 154}, {"mediumturquoise", 72, 209, 204}, {"mediumvioletred", 199, 21, 133},
    {"midnightblue", 25, 25, 112}, {"mintcream", 245, 255, 250}, {"mistyrose", 255, 228, 225},
    {"moccasin", 255, 228, 181}, {"navajowhite", 255, 222, 173}, {"navy", 0, 0, 128},
    {"oldlace", 253, 245, 230}, {"olive", 128, 128, 0}, {"olivedrab", 107, 142, 35},
    {"orange", 255, 165, 0}, {"orangered", 255, 69, 0}, {"orchid", 218, 112, 214},
    {"palegoldenrod", 238, 232, 170}, {"palegreen", 152, 251, 152}, {"paleturquoise", 175, 238, 238},
    {"palevioletred", 219, 112, 147}, {"papayawhip", 255, 239, 213}, {"peachpuff", 255, 218, 185},
    {"peru", 205, 133, 63}, {"pink", 255, 192, 203}, {"plum", 221, 160, 221},
    {"powderblue", 176, 224, 230}, {"purple", 128, 0, 128}, {"red", 255, 0, 0},
    {"rosybrown", 188, 143, 143}, {"royalblue", 65, 105, 225}, {"saddlebrown", 139, 69, 19},
    {"salmon", 250, 128, 114}, {"sandybrown", 244, 164, 96}, {"seagreen", 46, 139, 87},
    {"seashell", 255, 245, 238}, {"sienna", 160, 82, 45}, {"silver", 192, 192, 192},
    {"skyblue", 135, 206, 235}, {"slateblue", 106, 90, 205}, {"slategray", 112, 128, 144},
    {"slategrey", 112, 128, 144}, {"snow", 255, 250, 250}, {"springgreen", 0, 255, 127},
    {"steelblue", 70, 130, 180}, {"tan", 210, 180, 140}, {"teal", 0, 128, 128},
    {"thistle", 216, 191, 216}, {"tomato", 255, 99, 71}, {"turquoise", 64, 224, 208},
    {"violet", 238, 130, 238}, {"wheat", 245, 222, 179}, {"white", 255, 255, 255},
    {"whitesmoke", 245, 245, 245}, {"yellow", 255, 255, 0}, {"yellowgreen", 154, 205, 50},
};

// Supplies the name in the "[Colour @ " prefix; the contexts in the tests below point to it, so it
// must outlive them.
const EKClass colour_class = ek::log_context_class("Colour");

TEST(ParseColor, EveryNameIsFoundWithItsValue)
{
    // The names with "grey" are missing (but "lightgrey" is there, and
    // "lightgray" is not); two colours differ from the standard.
    const std::string absent[] = {"darkgrey", "darkslategrey", "dimgrey", "grey", "lightslategrey", "slategrey",
                                  "lightgray"};
    // Collects what the lookups log, including the failing ones for the absent names.
    LogCapture log;
    int found = 0;
    for (const CssColour &c : css_colours) {
        // Runs the checks twice for a row, with the lower-case name from the table and with an
        // upper-case copy built in place, which shows that the lookup ignores case.
        for (std::string name : {std::string(c.name), [&] {
                                     std::string upper(c.name);
                                     // The character goes through unsigned char because toupper is
                                     // undefined for negative values other than EOF, and plain
                                     // char may be signed.
                                     for (char &ch : upper)
                                         ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                                     return upper;
                                 }()}) {
            // The preset alpha is 4, so the 255 expected below must have been written by the
            // parser: a name without an alpha part is opaque.
            uint8_t rgba[4] = {1, 2, 3, 4};
            // The search uses the table's lower-case spelling and not the variant under test, so
            // both variants of an absent name are expected to fail.
            const bool expected_absent = std::find(std::begin(absent), std::end(absent), c.name) != std::end(absent);
            const int ret = ek_parse_color(rgba, name.c_str(), -1, nullptr);
            if (expected_absent) {
                EXPECT_EQ(ret, EKERROR(EINVAL)) << name;
                continue;
            }
            ASSERT_EQ(ret, 0) << name;
            // The channels are copied so that the two exceptions can replace one value each: the
            // blue of mediumpurple and the red of palevioletred are 216 where the table has 219.
            int r = c.r, g = c.g, b = c.b;
            if (std::strcmp(c.name, "mediumpurple") == 0)
                b = 216;
            if (std::strcmp(c.name, "palevioletred") == 0)
                r = 216;
            EXPECT_EQ(rgba[0], r) << name;
            EXPECT_EQ(rgba[1], g) << name;
            EXPECT_EQ(rgba[2], b) << name;
            EXPECT_EQ(rgba[3], 255) << name;
            ++found;
        }
    }
    // The 147 table rows less the 7 absent names leave 140, and each was found in two spellings. A
    // row dropped from the table by mistake would show here.
    EXPECT_EQ(found, 2 * 140);
}

// The enumerator lists exactly the 140 names, in ek_strcasecmp order, each
// parsing to the bytes it reports.
TEST(ParseColor, KnownNamesEnumerateTheTable)
{
    // Serves both as the index passed to the enumerator and as the number of names seen, so the
    // indices must run from 0 without a gap.
    int count = 0;
    const uint8_t *rgb = nullptr;
    const char *previous = nullptr;
    // A null name is the end of the list, the only stop condition, so the enumerator must return
    // null for the first index past its table.
    while (const char *name = ek_get_known_color_name(count, &rgb)) {
        uint8_t rgba[4];
        ASSERT_EQ(ek_parse_color(rgba, name, -1, nullptr), 0) << name;
        // Only three bytes are compared because the enumerator reports red, green and blue, while
        // the parser adds the alpha byte.
        EXPECT_EQ(std::memcmp(rgba, rgb, 3), 0) << name;
        if (previous) {
            // Strictly less also rules out duplicates, including names that differ only in case.
            EXPECT_LT(ek_strcasecmp(previous, name), 0) << name;
        }
        // The pointer is kept over the next call, so a returned name must stay valid while further
        // names are fetched.
        previous = name;
        ++count;
    }
    EXPECT_EQ(count, 140);
    // An index below the range ends like one above it, with null. The next check shows that the
    // colour output is optional and that names are reported in mixed case.
    EXPECT_EQ(ek_get_known_color_name(-1, &rgb), nullptr);
    EXPECT_STREQ(ek_get_known_color_name(0, nullptr), "AliceBlue");
}

TEST(ParseColor, HexadecimalAlphaAndErrors)
{
    // The rgba column also fixes what failures write. A bad alpha leaves the colour parsed and
    // opaque, {0, 0, 255, 255} for blue, while an unknown colour leaves the three preset 9s but
    // still has alpha 255. So alpha is set to 255 before the colour is looked up, and the output
    // is not untouched on error.
    struct Case {
        const char *text;
        // With -1 the text is read to its terminator; otherwise only this many characters count.
        // "redder" with 3 is red, and "#ff0000" with 0 behaves like the empty text.
        int text_len;
        int result;
        // Alpha is a fraction or a hexadecimal byte: 0.5 gives 0.5 * 255 = 127.5, cut to 127, and
        // 0x40 gives 64. "0x100000040" has 0x40 in its low 32 bits but must still be refused as
        // out of range.
        uint8_t rgba[4];
        // The format tells the failures apart: "fff" is all hexadecimal digits and so a malformed
        // number, while "0XFF0000" with a capital X is looked up as a name.
        const char *message;  // the format logged, when one is
    } cases[] = {
        {"red", -1, 0, {255, 0, 0, 255}, nullptr},
        {"#ff000080", -1, 0, {255, 0, 0, 128}, nullptr},
        {"0xFF0000", -1, 0, {255, 0, 0, 255}, nullptr},
        {"ff8000", -1, 0, {255, 128, 0, 255}, nullptr},
        {"12345678", -1, 0, {0x12, 0x34, 0x56, 0x78}, nullptr},
        {"ff0000@0.5", -1, 0, {255, 0, 0, 127}, nullptr},
        {"white@1", -1, 0, {255, 255, 255, 255}, nullptr},
        {"blue@0x40", -1, 0, {0, 0, 255, 64}, nullptr},
        {"blue@0", -1, 0, {0, 0, 255, 0}, nullptr},
        {"redder", 3, 0, {255, 0, 0, 255}, nullptr},
        {"#ff0000ff", 7, 0, {255, 0, 0, 255}, nullptr},
        {"blue@1.5", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@-1", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@0x100", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@0x100000040", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@1e300", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@nan", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"blue@0.5x", -1, EKERROR(EINVAL), {0, 0, 255, 255}, "Invalid alpha value specifier '%s' in '%s'\n"},
        {"0XFF0000", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Cannot find color '%s'\n"},
        {"LightGray", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Cannot find color '%s'\n"},
        {"fff", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
        {"", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
        {"#ff00zz", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
        {"#123456789", -1, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
        {"#ff0000", 0, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
        {"0xff0000", 1, EKERROR(EINVAL), {9, 9, 9, 255}, "Invalid 0xRRGGBB[AA] color string: '%s'\n"},
    };
    ek::LogContext ctx{&colour_class, 0, nullptr};
    for (const Case &c : cases) {
        // A fresh capture for each case keeps the message count below from including earlier
        // cases.
        LogCapture log;
        uint8_t rgba[4] = {9, 9, 9, 9};
        EXPECT_EQ(ek_parse_color(rgba, c.text, c.text_len, &ctx), c.result) << c.text;
        EXPECT_EQ(std::memcmp(rgba, c.rgba, 4), 0) << c.text;
        if (c.message) {
            ASSERT_EQ(log.logged().size(), 1u) << c.text;
            EXPECT_EQ(log.logged()[0].format, c.message) << c.text;
            EXPECT_EQ(log.logged()[0].level, EK_LOG_ERROR);
            EXPECT_EQ(log.logged()[0].line.rfind("[Colour @ ", 0), 0u);
        } else {
            // Successful cases must stay silent, so a null message is a check of its own.
            EXPECT_TRUE(log.logged().empty()) << c.text;
        }
    }
    LogCapture log;
    uint8_t rgba[4];
    // The table compared only the format, so these two calls check the text filled in: the counted
    // colour here, then the alpha part followed by the whole input.
    ek_parse_color(rgba, "fff", -1, &ctx);
    EXPECT_NE(log.logged()[0].line.find("color string: 'fff'\n"), std::string::npos);
    // Without this the next check would read the first call's message again, since both look at
    // index 0.
    log.clear();
    ek_parse_color(rgba, "#ff0000@2", -1, &ctx);
    EXPECT_NE(log.logged()[0].line.find("specifier '2' in '#ff0000@2'\n"), std::string::npos);
}

// Counted texts in blocks of exactly their length, without a terminator: the
// sanitizer run reports any read past them (found by fuzz/parse_fuzz).
TEST(ParseColor, CountedTextIsNotReadPastItsLength)
{
    // The short texts "0", "#" and "0x" end where a look for a prefix or a first digit could
    // easily read one character too far.
    struct Case {
        const char *text;
        int result;
    } cases[] = {{"0", EKERROR(EINVAL)}, {"#", EKERROR(EINVAL)}, {"", EKERROR(EINVAL)},
                 {"0x", EKERROR(EINVAL)}, {"#ff0000", 0}, {"0xff000080", 0}, {"red", 0}, {"red@0x40", 0}};
    for (const Case &c : cases) {
        const size_t length = std::strlen(c.text);
        // At least one byte is requested because malloc(0) may return null, which would turn the
        // empty text into a null argument.
        auto *block = static_cast<char *>(std::malloc(length ? length : 1));
        // The terminator is left out on purpose, so the length passed below is the parser's only
        // guide to the end.
        std::memcpy(block, c.text, length);
        uint8_t rgba[4];
        EXPECT_EQ(ek_parse_color(rgba, block, static_cast<int>(length), nullptr), c.result) << c.text;
        std::free(block);
    }
    // The alpha message shows the counted text only.
    ek::LogContext ctx{&colour_class, 0, nullptr};
    LogCapture log;
    // Five bytes hold "red@2" exactly, so formatting the message with a plain %s on the input
    // would run past the block.
    auto *block = static_cast<char *>(std::malloc(5));
    std::memcpy(block, "red@2", 5);
    uint8_t rgba[4];
    EXPECT_EQ(ek_parse_color(rgba, block, 5, &ctx), EKERROR(EINVAL));
    // The block is gone before the log is examined, so the captured line must already hold its own
    // text.
    std::free(block);
    ASSERT_EQ(log.logged().size(), 1u);
    EXPECT_NE(log.logged()[0].line.find("specifier '2' in 'red@2'\n"), std::string::npos);
}

TEST(ParseColor, RandomColoursVary)
{
    uint8_t first[4], rgba[4];
    ASSERT_EQ(ek_parse_color(first, "random", -1, nullptr), 0);
    // Two draws may be equal by chance, so one match is no failure: up to eight more are made, and
    // one that differs from the first is enough.
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) {
        ASSERT_EQ(ek_parse_color(rgba, i % 2 ? "BikeShed" : "random", -1, nullptr), 0);
        differs = std::memcmp(first, rgba, 4) != 0;
    }
    EXPECT_TRUE(differs);
    // An explicit alpha also applies to a random colour, and here it is the one byte with a
    // predictable value.
    ASSERT_EQ(ek_parse_color(rgba, "random@0x10", -1, nullptr), 0);
    EXPECT_EQ(rgba[3], 0x10);
}

// Runs the body with the process's time zone set to zone.
class TimeZone {
public:
    // Changes the environment of the whole process until the object is destroyed, so it must not
    // overlap with other threads that use local time.
    explicit TimeZone(const char *zone)
    {
        // The old value is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (const char *old = std::getenv("TZ"))
            old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        // Makes the C library take over the new zone now; some conversions, such as localtime_r,
        // need not look at TZ again themselves.
        tzset();
    }
    // Puts the old zone back even when a failed assertion leaves the test early.
    ~TimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells an unset TZ from an empty one: the first must be removed again on restoring, not set
    // to an empty string.
    bool had_ = false;
};

// The value ek_parse_time stores in its result whenever it fails, used by the time and null
// argument tests.
constexpr int64_t failure = INT64_MIN;

TEST(ParseTime, Durations)
{
    // A text that does not fit hours:minutes:seconds is read as plain seconds with the rest
    // ignored: "25:00:00" has no valid hour and gives 25 s, and "1:30" gives 1 s. Fractions are
    // cut after six digits, so .1234567 becomes 123456 microseconds. In "--9223372036853" the
    // duration takes the first minus and the number the second, and the two cancel.
    struct {
        const char *text;
        int64_t micros;
    } cases[] = {
        {"01:02:03", 3723000000},  {"-1:00:00", -3600000000},  {"90", 90000000},
        {"1.5", 1500000},          {"-0.25", -250000},         {"12:00:00.1234567", 43200123456},
        {"25:00:00", 25000000},    {"1:30", 1000000},          {"23:59:59.9", 86399900000},
        {"0.000001", 1},           {"3.", 3000000},            {"3.x", 3000000},
        {"100000000", 100000000000000}, {"9223372036853", 9223372036853000000},
        {" -9223372036853", -9223372036853000000}, {"--9223372036853", 9223372036853000000},
    };
    for (const auto &c : cases) {
        int64_t t = 0;
        EXPECT_EQ(ek_parse_time(&t, c.text, 1), 0) << c.text;
        EXPECT_EQ(t, c.micros) << c.text;
    }
    // The seconds must leave room for the microseconds on both sides; a sign
    // that the number reader sees itself (after white space, or after the
    // duration's own "-") meets the negative bound.
    for (const char *bad : {"abc", "", "-", ":10", "99999999999999999999", "9223372036854", "-9999999999999",
                            " -9223372036854", "--9223372036854", "- -9999999999999"}) {
        // Starts at 0, so the failure value checked below must have been stored by the call.
        int64_t t = 0;
        EXPECT_EQ(ek_parse_time(&t, bad, 1), EKERROR(EINVAL)) << bad;
        EXPECT_EQ(t, failure) << bad;
    }
}

TEST(ParseTime, DatesInUtcAndLocalTime)
{
    TimeZone zone("XYZ-3");  // three hours east of UTC, no daylight saving
    // A trailing Z in either case means UTC; without it the text is local time, and the expected
    // value is three hours less. Text after a complete time is ignored, as in " and more", and the
    // result is then local because no Z follows directly.
    struct {
        const char *text;
        int64_t micros;
    } cases[] = {
        {"2012-03-04 05:06:07Z", 1330837567000000},  {"2012-03-04T05:06:07Z", 1330837567000000},
        {"20120304050607Z", 1330837567000000},       {"2012-03-04t05:06:07.5z", 1330837567500000},
        {"20120304T050607Z", 1330837567000000},      {"2038-01-19 03:14:08Z", 2147483648000000},
        {"2100-02-28 23:59:59Z", 4107542399000000},  {"9999-12-31 23:59:59Z", 253402300799000000},
        {"2012-03-04 05:06:07", 1330837567000000 - 3 * 3600 * 1000000LL},
        {"2012-03-04 05:06:07 and more", 1330837567000000 - 3 * 3600 * 1000000LL},
        {"2040-01-01 00:00:00", 2208988800000000 - 3 * 3600 * 1000000LL},  // past 2038 in local time too
    };
    for (const auto &c : cases) {
        int64_t t = 0;
        EXPECT_EQ(ek_parse_time(&t, c.text, 0), 0) << c.text;
        EXPECT_EQ(t, c.micros) << c.text;
    }
    // A date alone is not enough, hour 24 is out of range, and exactly one separator may stand
    // between date and time, so two spaces are refused.
    for (const char *bad : {"2012-03-04", "", "2012-13-04 05:06:07", "2012-03-04 24:00:00", "noon", "2012-03-04  05:06:07"}) {
        int64_t t = 0;
        EXPECT_EQ(ek_parse_time(&t, bad, 0), EKERROR(EINVAL)) << bad;
        EXPECT_EQ(t, failure) << bad;
    }

    // "now" in any case and abbreviated; a time alone is today's.
    for (const char *now : {"now", "NOW", "n", "No"}) {
        // Taken before the call and in whole seconds, so it cannot be later than the parsed time.
        // The upper bound of two seconds allows for the dropped fraction and a slow run.
        const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000000;
        int64_t t = 0;
        ASSERT_EQ(ek_parse_time(&t, now, 0), 0) << now;
        EXPECT_GE(t, before);
        EXPECT_LE(t, before + 2000000);
    }
    int64_t noon = 0;
    ASSERT_EQ(ek_parse_time(&noon, "12:00:00Z", 0), 0);
    // Integer division drops the time of day, leaving midnight UTC. The clock is read after the
    // parse, so if midnight passed in between, the parsed noon belongs to the day before; the
    // second alternative accepts that.
    const int64_t today = static_cast<int64_t>(std::time(nullptr)) / 86400 * 86400;
    EXPECT_TRUE(noon == (today + 43200) * 1000000 || noon == (today - 86400 + 43200) * 1000000) << noon;
}

// The seconds of a UTC date as ek_timegm gives them in the platform's time_t:
// -1 where that cannot hold them (a 32-bit time_t, 32-bit Windows and glibc).
int64_t in_time_t(int64_t seconds)
{
    // The value survives the round trip through time_t only if it fits. With 32 bits, 2147483648
    // comes back as a different number and the result is -1, while 2147483647 is kept.
    return static_cast<int64_t>(static_cast<time_t>(seconds)) == seconds ? seconds : -1;
}

#if defined(_WIN32)
// The system's own calendar (years 1601 on) stands in for timegm(), which
// the Windows runtime lacks.
bool system_timegm(const std::tm &tm, int64_t *seconds)
{
    // tm_year counts from 1900. FILETIME begins in 1601, so earlier years return false and the
    // caller skips the comparison.
    const int year = tm.tm_year + 1900;
    if (year < 1601)
        return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    // tm counts months from 0 and SYSTEMTIME from 1, so January goes from 0 to 1.
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    // The two halves form a count of 100-nanosecond steps since 1601. Dividing by 10000000 gives
    // seconds, and 11644473600 is the number of seconds from 1601 to 1970.
    const int64_t ticks = static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
    *seconds = in_time_t(ticks / 10000000 - 11644473600);
    return true;
}
#else
// The structure is taken by value because timegm normalises its argument in place, and the caller
// still passes the same tm to ek_timegm afterwards.
bool system_timegm(std::tm tm, int64_t *seconds)
{
    *seconds = static_cast<int64_t>(timegm(&tm));
    return true;
}
#endif

TEST(Timegm, MatchesTheCLibraryOverASweep)
{
    // Years are written in full but months count from 0 as in tm, so {2000, 2, 1} is 1 March 2000.
    // The rows sit around leap days: 2000 and 2024 have one, 1900 does not. The second before 1970
    // is truly -1, the same value that marks a date out of range.
    struct {
        int year, mon, mday, hour, min, sec;
        int64_t expected;
    } fixed[] = {{1970, 0, 1, 0, 0, 0, 0},
                 {2000, 2, 1, 0, 0, 0, 951868800},
                 {1969, 11, 31, 23, 59, 59, -1},
                 {1900, 2, 1, 0, 0, 0, in_time_t(-2203891200)},
                 {2024, 1, 29, 12, 0, 0, 1709208000},
                 // The limits of a 32-bit time_t, and one second past each.
                 {2038, 0, 19, 3, 14, 7, 2147483647},
                 {2038, 0, 19, 3, 14, 8, in_time_t(2147483648)},
                 {1901, 11, 13, 20, 45, 52, -2147483647 - 1},
                 {1901, 11, 13, 20, 45, 51, in_time_t(-2147483649)}};
    for (const auto &f : fixed) {
        std::tm tm{};
        tm.tm_year = f.year - 1900;
        tm.tm_mon = f.mon;
        tm.tm_mday = f.mday;
        tm.tm_hour = f.hour;
        tm.tm_min = f.min;
        tm.tm_sec = f.sec;
        EXPECT_EQ(static_cast<int64_t>(ek_timegm(&tm)), f.expected) << f.year;
    }
    // The fixed seed makes the sweep repeatable, so a failing date turns up again on the next run.
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i) {
        std::tm tm{};
        tm.tm_year = static_cast<int>(rng() % 9000) - 1000;  // years 900 to 8899
        tm.tm_mon = static_cast<int>(rng() % 12);
        // Days stop at 28 so that every month and year drawn gives a real date; month ends are
        // left to the fixed rows.
        tm.tm_mday = 1 + static_cast<int>(rng() % 28);
        tm.tm_hour = static_cast<int>(rng() % 24);
        tm.tm_min = static_cast<int>(rng() % 60);
        tm.tm_sec = static_cast<int>(rng() % 60);
        int64_t expected = 0;
        // Dates the system calendar cannot express are passed over rather than counted as
        // failures.
        if (system_timegm(tm, &expected)) {
            ASSERT_EQ(static_cast<int64_t>(ek_timegm(&tm)), expected)
                << tm.tm_year << " " << tm.tm_mon << " " << tm.tm_mday;
        }
    }
}

TEST(FindInfoTag, ElementsValuesAndLimits)
{
    struct {
        const char *tag, *query;
        int size, found;
        const char *value;
    } cases[] = {
        {"b", "?a=1&b=x+y&c", 64, 1, "x y"},   {"c", "?a=1&b=x+y&c", 64, 1, ""},
        {"d", "?a=1&b=x+y&c", 64, 0, ""},      {"a", "a=1&b=2", 64, 1, "1"},
        {"b", "?a=1&b=abcdef", 3, 1, "ab"},    {"d", "?a=1&b=2", 64, 0, "2"},
        {"b", "?a=1&b=%41", 64, 1, "%41"},     {"a+b", "?a+b=1", 64, 1, "1"},
        {"", "?=v", 64, 1, "v"},               {"a", "??a=1", 64, 0, "1"},
        {"a", "?a=", 64, 1, ""},               {"b", "?a=1&b=2", 1, 1, ""},
    };
    for (const auto &c : cases) {
        char value[64];
        // The filler leaves no terminator in the buffer, so an expected empty string must really
        // have been written.
        std::memset(value, '#', sizeof(value));
        EXPECT_EQ(ek_find_info_tag(value, c.size, c.tag, c.query), c.found) << c.tag << " in " << c.query;
        EXPECT_STREQ(value, c.value) << c.tag << " in " << c.query;
    }
    // Names are compared as cut to 127 characters.
    const std::string long_name(200, 'n');
    char value[8];
    // The 200-character name in the query is cut to 127 and equals a tag of that length. The full
    // tag in the next check is not cut, so it can no longer match.
    EXPECT_EQ(ek_find_info_tag(value, 8, std::string(127, 'n').c_str(), ("?" + long_name + "=v").c_str()), 1);
    EXPECT_EQ(ek_find_info_tag(value, 8, long_name.c_str(), ("?" + long_name + "=v").c_str()), 0);
}

// Rates and ratios that go through the expression evaluator pass its
// ENOMEM on, whichever of its allocations fails.
TEST(ParseAllocation, ExpressionFailuresArePassedOn)
{
    // Runs the whole walk once for ratios and once for rates, as each parser has its own path to
    // the evaluator.
    for (bool rate : {false, true}) {
        walk_allocation_failures(
            [&](uint32_t n) {
                EKRational q{7, 7};
                // Armed directly before the parse, so that the count n starts with the parser's
                // own allocations.
                ek::fail_nth_allocation(n);
                // Both texts use '/', which makes them expressions; a name or a pair with ':' need
                // not reach the evaluator.
                const int ret = rate ? ek_parse_video_rate(&q, "30000/1001") : ek_parse_ratio(&q, "4/3", 100, 0, nullptr);
                return std::make_pair(ret, q);
            },
            [&](std::pair<int, EKRational> r, bool failed) {
                // An error is acceptable only when an allocation was made to fail, and then only
                // as ENOMEM. A success must give the full result, not the preset 7/7.
                if (r.first != 0) {
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(r.first, EKERROR(ENOMEM));
                } else {
                    EXPECT_EQ(r.second.num, rate ? 30000 : 4);
                    EXPECT_EQ(r.second.den, rate ? 1001 : 3);
                }
            });
    }
}

// A null text or output is refused with the function's own failure, the
// outputs untouched (only ek_parse_time marks its result as failed).
TEST(ParseNullArguments, GetEachParsersFailure)
{
    // Covers the whole test, so the last check can show that none of these refusals logs anything.
    LogCapture log;
    int width = 7, height = 9;
    EXPECT_EQ(ek_parse_video_size(&width, &height, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_size(nullptr, &height, "vga"), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_size(&width, nullptr, "vga"), EKERROR(EINVAL));
    // Checked after all three calls: when only one output is null, the other must not be written
    // either.
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);

    EKRational q{3, 4};
    EXPECT_EQ(ek_parse_video_rate(&q, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_rate(nullptr, "25"), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_ratio(&q, nullptr, 100, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_ratio(nullptr, "16:9", 100, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(q.num, 3);
    EXPECT_EQ(q.den, 4);

    uint8_t rgba[4] = {1, 2, 3, 4};
    EXPECT_EQ(ek_parse_color(rgba, nullptr, -1, nullptr), EKERROR(EINVAL));
    // A positive length does not make a null text acceptable, so the null check cannot depend on
    // the length being -1.
    EXPECT_EQ(ek_parse_color(rgba, nullptr, 3, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_color(nullptr, "red", -1, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(std::memcmp(rgba, "\1\2\3\4", 4), 0);

    // Goes through both the date and the duration mode. With a null text the result is still
    // marked as failed, and with a null result there is nowhere to put the mark, so only the code
    // is returned.
    for (int duration : {0, 1}) {
        int64_t t = 5;
        EXPECT_EQ(ek_parse_time(&t, nullptr, duration), EKERROR(EINVAL));
        EXPECT_EQ(t, failure);
        EXPECT_EQ(ek_parse_time(nullptr, "12:00:00", duration), EKERROR(EINVAL));
    }

    char value[8] = "keep";
    // The tag search has no error code, so a refusal looks like a tag that was not found: 0, with
    // the buffer still holding "keep".
    EXPECT_EQ(ek_find_info_tag(value, 8, "a", nullptr), 0);
    EXPECT_EQ(ek_find_info_tag(value, 8, nullptr, "?a=1"), 0);
    EXPECT_EQ(ek_find_info_tag(nullptr, 8, "a", "?a=1"), 0);
    EXPECT_STREQ(value, "keep");
    // Without room for a value the query is still searched.
    EXPECT_EQ(ek_find_info_tag(nullptr, 0, "a", "?a=1"), 1);
    EXPECT_TRUE(log.logged().empty());
}

}  // namespace
