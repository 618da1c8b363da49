// Picture sizes, frame rates, ratios and colours.

#include "ekutil/parse.h"

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ekutil/error.h"
#include "ekutil/expr.h"
#include "ekutil/log.h"
#include "ekutil/mathematics.h"
#include "ekutil/random_seed.h"
#include "ekutil/str.h"

namespace {

struct SizeAbbreviation {
    const char *name;
    int width, height;
};

// Searched in this order.
constexpr SizeAbbreviation size_abbreviations[] = {
    {"ntsc", 720, 480},     {"pal", 720, 576},       {"qntsc", 352, 240},    {"qpal", 352, 288},
    {"sntsc", 640, 480},    {"spal", 768, 576},      {"film", 352, 240},     {"ntsc-film", 352, 240},
    {"sqcif", 128, 96},     {"qcif", 176, 144},      {"cif", 352, 288},      {"4cif", 704, 576},
    {"16cif", 1408, 1152},  {"qqvga", 160, 120},     {"qvga", 320, 240},     {"vga", 640, 480},
    {"svga", 800, 600},     {"xga", 1024, 768},      {"uxga", 1600, 1200},   {"qxga", 2048, 1536},
    {"sxga", 1280, 1024},   {"qsxga", 2560, 2048},   {"hsxga", 5120, 4096},  {"wvga", 852, 480},
    {"wxga", 1366, 768},    {"wsxga", 1600, 1024},   {"wuxga", 1920, 1200},  {"woxga", 2560, 1600},
    {"wqsxga", 3200, 2048}, {"wquxga", 3840, 2400},  {"whsxga", 6400, 4096}, {"whuxga", 7680, 4800},
    {"cga", 320, 200},      {"ega", 640, 350},       {"hd480", 852, 480},    {"hd720", 1280, 720},
    {"hd1080", 1920, 1080},
};

struct RateAbbreviation {
    const char *name;
    EKRational rate;
};

constexpr RateAbbreviation rate_abbreviations[] = {
    {"ntsc", {30000, 1001}}, {"pal", {25, 1}},   {"qntsc", {30000, 1001}}, {"qpal", {25, 1}},
    {"sntsc", {30000, 1001}}, {"spal", {25, 1}}, {"film", {24, 1}},        {"ntsc-film", {24000, 1001}},
};

struct ColourEntry {
    const char *name;
    uint8_t rgb[3];
};

// Sorted by name with only "A"-"Z" folded, as ek_strcasecmp compares.
constexpr ColourEntry colour_table[] = {
    {"AliceBlue", {240, 248, 255}},
    {"AntiqueWhite", {250, 235, 215}},
    {"Aqua", {0, 255, 255}},
    {"Aquamarine", {127, 255, 212}},
    {"Azure", {240, 255, 255}},
    {"Beige", {245, 245, 220}},
    {"Bisque", {255, 228, 196}},
    {"Black", {0, 0, 0}},
    {"BlanchedAlmond", {255, 235, 205}},
    {"Blue", {0, 0, 255}},
    {"BlueViolet", {138, 43, 226}},
    {"Brown", {165, 42, 42}},
    {"BurlyWood", {222, 184, 135}},
    {"CadetBlue", {95, 158, 160}},
    {"Chartreuse", {127, 255, 0}},
    {"Chocolate", {210, 105, 30}},
    {"Coral", {255, 127, 80}},
    {"CornflowerBlue", {100, 149, 237}},
    {"Cornsilk", {255, 248, 220}},
    {"Crimson", {220, 20, 60}},
    {"Cyan", {0, 255, 255}},
    {"DarkBlue", {0, 0, 139}},
    {"DarkCyan", {0, 139, 139}},
    {"DarkGoldenRod", {184, 134, 11}},
    {"DarkGray", {169, 169, 169}},
    {"DarkGreen", {0, 100, 0}},
    {"DarkKhaki", {189, 183, 107}},
    {"DarkMagenta", {139, 0, 139}},
    {"DarkOliveGreen", {85, 107, 47}},
    {"Darkorange", {255, 140, 0}},
    {"DarkOrchid", {153, 50, 204}},
    {"DarkRed", {139, 0, 0}},
    {"DarkSalmon", {233, 150, 122}},
    {"DarkSeaGreen", {143, 188, 143}},
    {"DarkSlateBlue", {72, 61, 139}},
    {"DarkSlateGray", {47, 79, 79}},
    {"DarkTurquoise", {0, 206, 209}},
    {"DarkViolet", {148, 0, 211}},
    {"DeepPink", {255, 20, 147}},
    {"DeepSkyBlue", {0, 191, 255}},
    {"DimGray", {105, 105, 105}},
    {"DodgerBlue", {30, 144, 255}},
    {"FireBrick", {178, 34, 34}},
    {"FloralWhite", {255, 250, 240}},
    {"ForestGreen", {34, 139, 34}},
    {"Fuchsia", {255, 0, 255}},
    {"Gainsboro", {220, 220, 220}},
    {"GhostWhite", {248, 248, 255}},
    {"Gold", {255, 215, 0}},
    {"GoldenRod", {218, 165, 32}},
    {"Gray", {128, 128, 128}},
    {"Green", {0, 128, 0}},
    {"GreenYellow", {173, 255, 47}},
    {"HoneyDew", {240, 255, 240}},
    {"HotPink", {255, 105, 180}},
    {"IndianRed", {205, 92, 92}},
    {"Indigo", {75, 0, 130}},
    {"Ivory", {255, 255, 240}},
    {"Khaki", {240, 230, 140}},
    {"Lavender", {230, 230, 250}},
    {"LavenderBlush", {255, 240, 245}},
    {"LawnGreen", {124, 252, 0}},
    {"LemonChiffon", {255, 250, 205}},
    {"LightBlue", {173, 216, 230}},
    {"LightCoral", {240, 128, 128}},
    {"LightCyan", {224, 255, 255}},
    {"LightGoldenRodYellow", {250, 250, 210}},
    {"LightGreen", {144, 238, 144}},
    {"LightGrey", {211, 211, 211}},
    {"LightPink", {255, 182, 193}},
    {"LightSalmon", {255, 160, 122}},
    {"LightSeaGreen", {32, 178, 170}},
    {"LightSkyBlue", {135, 206, 250}},
    {"LightSlateGray", {119, 136, 153}},
    {"LightSteelBlue", {176, 196, 222}},
    {"LightYellow", {255, 255, 224}},
    {"Lime", {0, 255, 0}},
    {"LimeGreen", {50, 205, 50}},
    {"Linen", {250, 240, 230}},
    {"Magenta", {255, 0, 255}},
    {"Maroon", {128, 0, 0}},
    {"MediumAquaMarine", {102, 205, 170}},
    {"MediumBlue", {0, 0, 205}},
    {"MediumOrchid", {186, 85, 211}},
    {"MediumPurple", {147, 112, 216}},
    {"MediumSeaGreen", {60, 179, 113}},
    {"MediumSlateBlue", {123, 104, 238}},
    {"MediumSpringGreen", {0, 250, 154}},
    {"MediumTurquoise", {72, 209, 204}},
    {"MediumVioletRed", {199, 21, 133}},
    {"MidnightBlue", {25, 25, 112}},
    {"MintCream", {245, 255, 250}},
    {"MistyRose", {255, 228, 225}},
    {"Moccasin", {255, 228, 181}},
    {"NavajoWhite", {255, 222, 173}},
    {"Navy", {0, 0, 128}},
    {"OldLace", {253, 245, 230}},
    {"Olive", {128, 128, 0}},
    {"OliveDrab", {107, 142, 35}},
    {"Orange", {255, 165, 0}},
    {"OrangeRed", {255, 69, 0}},
    {"Orchid", {218, 112, 214}},
    {"PaleGoldenRod", {238, 232, 170}},
    {"PaleGreen", {152, 251, 152}},
    {"PaleTurquoise", {175, 238, 238}},
    {"PaleVioletRed", {216, 112, 147}},
    {"PapayaWhip", {255, 239, 213}},
    {"PeachPuff", {255, 218, 185}},
    {"Peru", {205, 133, 63}},
    {"Pink", {255, 192, 203}},
    {"Plum", {221, 160, 221}},
    {"PowderBlue", {176, 224, 230}},
    {"Purple", {128, 0, 128}},
    {"Red", {255, 0, 0}},
    {"RosyBrown", {188, 143, 143}},
    {"RoyalBlue", {65, 105, 225}},
    {"SaddleBrown", {139, 69, 19}},
    {"Salmon", {250, 128, 114}},
    {"SandyBrown", {244, 164, 96}},
    {"SeaGreen", {46, 139, 87}},
    {"SeaShell", {255, 245, 238}},
    {"Sienna", {160, 82, 45}},
    {"Silver", {192, 192, 192}},
    {"SkyBlue", {135, 206, 235}},
    {"SlateBlue", {106, 90, 205}},
    {"SlateGray", {112, 128, 144}},
    {"Snow", {255, 250, 250}},
    {"SpringGreen", {0, 255, 127}},
    {"SteelBlue", {70, 130, 180}},
    {"Tan", {210, 180, 140}},
    {"Teal", {0, 128, 128}},
    {"Thistle", {216, 191, 216}},
    {"Tomato", {255, 99, 71}},
    {"Turquoise", {64, 224, 208}},
    {"Violet", {238, 130, 238}},
    {"Wheat", {245, 222, 179}},
    {"White", {255, 255, 255}},
    {"WhiteSmoke", {245, 245, 245}},
    {"Yellow", {255, 255, 0}},
    {"YellowGreen", {154, 205, 50}},
};

constexpr int fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

constexpr bool folded_less(const char *a, const char *b)
{
    while (*a && fold(*a) == fold(*b)) {
        ++a;
        ++b;
    }
    return fold(*a) < fold(*b);
}

constexpr bool colour_table_is_sorted()
{
    for (size_t i = 1; i < std::size(colour_table); ++i)
        if (!folded_less(colour_table[i - 1].name, colour_table[i].name))
            return false;
    return true;
}
static_assert(std::size(colour_table) == 140);
static_assert(colour_table_is_sorted(), "the binary search needs the colour names in ek_strcasecmp order");

const ColourEntry *find_colour(const char *name)
{
    size_t low = 0, high = std::size(colour_table);
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const int c = ek_strcasecmp(name, colour_table[mid].name);
        if (c == 0)
            return &colour_table[mid];
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

// Reads an int as "%d" does: optional white space, optional sign, digits.
// False when there are no digits or the value leaves the int range.
bool scan_int(const char *&p, int &value)
{
    const char *s = p;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (*s < '0' || *s > '9')
        return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > static_cast<int64_t>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    p = s;
    return true;
}

// "num:den" with nothing after the denominator, as "%d:%d%c" converting
// exactly two values.
bool scan_integer_ratio(const char *text, int &num, int &den)
{
    const char *p = text;
    if (!scan_int(p, num) || *p != ':')
        return false;
    ++p;
    return scan_int(p, den) && *p == '\0';
}

int parse_ratio(EKRational *ratio, const char *text, int max, int log_level_offset, void *log_parent)
{
    int num = 0, den = 0;
    if (scan_integer_ratio(text, num, den)) {
        ratio->num = num;
        ratio->den = den;
    } else {
        double value = 0;
        const int ret = ek_expr_parse_and_eval(&value, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, log_level_offset, log_parent);
        if (ret < 0)
            return ret;
        *ratio = ek_d2q(value, max);
    }
    const int64_t g = ek_gcd(std::llabs(static_cast<int64_t>(ratio->num)), std::llabs(static_cast<int64_t>(ratio->den)));
    if (g) {
        ratio->num = static_cast<int32_t>(ratio->num / g);
        ratio->den = static_cast<int32_t>(ratio->den / g);
    }
    return 0;
}

// A positive dimension read with strtoll (64 bits wherever long has 32, so
// that a number beyond int is refused and not saturated into one); the end
// of the number in *end.
bool read_dimension(const char *p, const char **end, int *value)
{
    char *stop = nullptr;
    const long long v = std::strtoll(p, &stop, 10);
    *end = stop;
    if (v <= 0 || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

int parse_video_size(int *width, int *height, const char *text)
{
    for (const SizeAbbreviation &a : size_abbreviations) {
        if (std::strcmp(a.name, text) == 0) {
            *width = a.width;
            *height = a.height;
            return 0;
        }
    }
    const char *p = nullptr;
    int w = 0, h = 0;
    if (!read_dimension(text, &p, &w))
        return EKERROR(EINVAL);
    // Any one character separates the dimensions; at the end of the text the
    // height is missing.
    if (!*p || !read_dimension(p + 1, &p, &h))
        return EKERROR(EINVAL);
    *width = w;
    *height = h;
    return 0;
}

int parse_video_rate(EKRational *rate, const char *text)
{
    for (const RateAbbreviation &a : rate_abbreviations) {
        if (std::strcmp(a.name, text) == 0) {
            *rate = a.rate;
            return 0;
        }
    }
    // The offset lifts the evaluator's messages above every named level, so a
    // failed guess prints nothing at the usual levels.
    constexpr int quiet_offset = 56;
    const int ret = parse_ratio(rate, text, 1001000, quiet_offset, nullptr);
    if (ret < 0)
        return ret;
    if (rate->num <= 0 || rate->den <= 0)
        return EKERROR(EINVAL);
    return 0;
}

bool is_hex_digits(const char *s)
{
    return s[std::strspn(s, "0123456789ABCDEFabcdef")] == '\0';
}

// The alpha after "@": "0x" and hexadecimal digits, or an opacity scaled to
// 0-255 and truncated. False when it is malformed or above 255.
bool parse_alpha(const char *text, uint8_t *alpha)
{
    char *end = nullptr;
    if (text[0] == '0' && text[1] == 'x') {
        const unsigned long v = std::strtoul(text, &end, 16);
        if (end == text || *end || v > 255)
            return false;
        *alpha = static_cast<uint8_t>(v);
        return true;
    }
    const double opacity = std::strtod(text, &end);
    if (end == text || *end)
        return false;
    const double scaled = std::trunc(opacity * 255.0);
    // Also refuses NaN and values outside the byte range (which would have
    // wrapped to large unsigned numbers).
    if (!(scaled >= 0.0 && scaled <= 255.0))
        return false;
    *alpha = static_cast<uint8_t>(scaled);
    return true;
}

int parse_color(uint8_t *rgba, const char *text, int text_len, void *ctx)
{
    const size_t length = text_len < 0 ? std::strlen(text) : static_cast<size_t>(text_len);
    // A counted text need not be terminated: the prefix test reads only
    // characters within length.
    const size_t prefix = length >= 1 && text[0] == '#'                       ? 1
                          : length >= 2 && text[0] == '0' && text[1] == 'x' ? 2
                                                                             : 0;

    // The colour text after the prefix, never more than length characters of
    // text (nor beyond its end), cut to the buffer.
    char colour[128];
    size_t n = length > prefix ? length - prefix : 0;
    if (n > sizeof(colour) - 1)
        n = sizeof(colour) - 1;
    const char *src = text + prefix;
    size_t copied = 0;
    while (copied < n && src[copied]) {
        colour[copied] = src[copied];
        ++copied;
    }
    colour[copied] = '\0';
    // The whole text as read, for the alpha message: a counted text has no
    // terminator of its own.
    char shown[2 + sizeof(colour)];
    std::memcpy(shown, text, prefix);
    std::memcpy(shown + prefix, colour, copied + 1);

    char *alpha_text = std::strchr(colour, '@');
    if (alpha_text)
        *alpha_text++ = '\0';

    rgba[3] = 255;
    if (ek_strcasecmp(colour, "random") == 0 || ek_strcasecmp(colour, "bikeshed") == 0) {
        const uint32_t v = ek_get_random_seed();
        rgba[0] = static_cast<uint8_t>(v >> 24);
        rgba[1] = static_cast<uint8_t>(v >> 16);
        rgba[2] = static_cast<uint8_t>(v >> 8);
        rgba[3] = static_cast<uint8_t>(v);
    } else if (prefix || is_hex_digits(colour)) {
        char *end = nullptr;
        // Eight hexadecimal digits always fit; the low 32 bits are the colour.
        uint32_t v = static_cast<uint32_t>(std::strtoul(colour, &end, 16));
        const size_t digits = std::strlen(colour);
        if (*end || (digits != 6 && digits != 8)) {
            ek_log(ctx, EK_LOG_ERROR, "Invalid 0xRRGGBB[AA] color string: '%s'\n", colour);
            return EKERROR(EINVAL);
        }
        if (digits == 8) {
            rgba[3] = static_cast<uint8_t>(v);
            v >>= 8;
        }
        rgba[0] = static_cast<uint8_t>(v >> 16);
        rgba[1] = static_cast<uint8_t>(v >> 8);
        rgba[2] = static_cast<uint8_t>(v);
    } else {
        const ColourEntry *entry = find_colour(colour);
        if (!entry) {
            ek_log(ctx, EK_LOG_ERROR, "Cannot find color '%s'\n", colour);
            return EKERROR(EINVAL);
        }
        std::memcpy(rgba, entry->rgb, 3);
    }

    if (alpha_text && !parse_alpha(alpha_text, &rgba[3])) {
        ek_log(ctx, EK_LOG_ERROR, "Invalid alpha value specifier '%s' in '%s'\n", alpha_text,
               text_len < 0 ? text : shown);
        return EKERROR(EINVAL);
    }
    return 0;
}

}  // namespace

extern "C" {

EK_API int ek_parse_ratio(EKRational *ratio, const char *text, int max, int log_level_offset, void *log_parent)
{
    if (!ratio || !text)
        return EKERROR(EINVAL);
    return parse_ratio(ratio, text, max, log_level_offset, log_parent);
}

EK_API int ek_parse_video_size(int *width, int *height, const char *text)
{
    if (!width || !height || !text)
        return EKERROR(EINVAL);
    return parse_video_size(width, height, text);
}

EK_API int ek_parse_video_rate(EKRational *rate, const char *text)
{
    if (!rate || !text)
        return EKERROR(EINVAL);
    return parse_video_rate(rate, text);
}

EK_API int ek_parse_color(uint8_t *rgba, const char *text, int text_len, void *ctx)
{
    if (!rgba || !text)
        return EKERROR(EINVAL);
    return parse_color(rgba, text, text_len, ctx);
}

EK_API const char *ek_get_known_color_name(int color_idx, const uint8_t **rgb)
{
    if (color_idx < 0 || static_cast<size_t>(color_idx) >= std::size(colour_table))
        return nullptr;
    if (rgb)
        *rgb = colour_table[color_idx].rgb;
    return colour_table[color_idx].name;
}

}  // extern "C"
