// Channel layouts: parsing, printing, counting and default layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ekutil/channel_layout.h"
#include "ekutil/error.h"

namespace {

// Converts between layout masks and text in both directions and compares the results with literal
// masks and strings. One test parses, one prints into buffers of chosen sizes, and one feeds
// printed text back to the parser, so both directions have to agree on the names. The parser
// answers 0 for text it refuses, so refused inputs sit in the same table as valid ones. The
// remaining tests pin bit counts, default layouts and the lookups by index and by single bit. The
// tests share no state.
TEST(ChannelLayoutParse, TermsAndSeparators)
{
    // Terms are ORed together: "0x3+LFE|4" gives 0x3, 0x8 and the four-channel default 0x107,
    // which make 0x10F. One trailing separator is accepted, while a leading or doubled one refuses
    // the whole text.
    const std::pair<const char *, uint64_t> cases[] = {
        {"5.1", 0x3F},        {"FL+FR+LFE", 0xB},   {"FL|FR", 0x3},       {"stereo+LFE", 0xB},
        {"FL+FR+", 0x3},      {"+FL", 0},           {"FL++FR", 0},        {"FL||FR", 0},
        {"fl", 0},            {"", 0},              {"+", 0},             {"mono", 0x4},
        {"7.1(wide)", 0x6CF}, {"5.0(side)", 0x607}, {"downmix", 0x60000000}, {"DL+DR", 0x60000000},
        {"TBR", 1u << 17},    {"5.1 ", 0},          {"FLC+FRC|BC", 0x1C0},  {"7.1(wide", 0},
        // Channel counts, with or without a final "c".
        {"2", 0x3},           {"2c", 0x3},          {"3", 0xB},           {"6c", 0x3F},
        {"7c", 0},            {"7", 0},             {"8", 0x63F},         {"0", 0},
        {" 2", 0x3},          {"+2", 0},            {"2cc", 0},           {"c", 0},
        {"010", 0},  // a decimal count of ten, which has no layout
        // Masks in C notation.
        {"0x3", 0x3},         {"0x60000000", 0x60000000}, {"0X7", 0x7},   {"0x3x", 0},
        {"-4", 0},            {"0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFu},
        {"0xFFFFFFFFFFFFFFFF", 0},  // beyond the signed range
        {"99999999999999999999", 0},
        {"FL+0x100", 0x101},  {"0x3+LFE|4", 0x10F},
    };
    for (const auto &[text, mask] : cases)
        EXPECT_EQ(ek_get_channel_layout(text), mask) << '"' << text << '"';
    EXPECT_EQ(ek_get_channel_layout(nullptr), 0u);
}

TEST(ChannelLayoutString, NamesCountsAndTruncation)
{
    // A count of zero or less is replaced by the number of bits in the mask. A positive count that
    // disagrees with the mask, such as 3 with 0x3, is printed as given and rules out the name
    // "stereo". An unnamed bit adds no name but keeps its separator, hence "(+DL)".
    const struct {
        int nb_channels;
        uint64_t layout;
        int buf_size;
        const char *text;
    } cases[] = {
        {0, 0x3, 64, "stereo"},
        {2, 0x3, 64, "stereo"},
        {3, 0x3, 64, "3 channels (FL+FR)"},
        {0, 0x7, 64, "3 channels (FL+FR+FC)"},
        {0, 0, 64, "0 channels"},
        {5, 0, 64, "5 channels"},
        {0, (1u << 18) | (1u << 29), 64, "2 channels (+DL)"},
        {0, 1ull << 63, 64, "1 channels ()"},
        {0, 0x63F, 64, "7.1"},
        {0, 0x6CF, 64, "7.1(wide)"},
        {0, 0x60000000, 64, "downmix"},
        {-3, 0x107, 64, "4.0"},
        {0, 0x63F, 10, "7.1"},
        {0, 0x7, 10, "3 channel"},
        {0, 0x7, 13, "3 channels ("},
        {0, 0x7, 18, "3 channels (FL+FR"},
        {0, 0x7, 1, ""},
        {0, 0x6CF, 4, "7.1"},
        {0, 0x607, 5, "5.0("},
    };
    for (const auto &t : cases) {
        char buf[64];
        // The filler makes a terminator written in the wrong place show up in the comparison. With
        // a size of 10, nine characters and the terminator fit, so "3 channels" loses its last
        // letter.
        std::memset(buf, 'x', sizeof(buf));
        ek_get_channel_layout_string(buf, t.buf_size, t.nb_channels, t.layout);
        EXPECT_STREQ(buf, t.text) << t.nb_channels << " " << std::hex << t.layout << " in " << std::dec
                                  << t.buf_size;
    }
    // A size of 0 leaves no room even for the terminator, so nothing may be written.
    char untouched[4] = "abc";
    ek_get_channel_layout_string(untouched, 0, 0, 0x3);
    EXPECT_STREQ(untouched, "abc");
}

TEST(ChannelLayoutString, PrintedLayoutsParseBack)
{
    for (const char *name : {"mono", "stereo", "2.1", "4.0", "quad", "5.0", "5.0(side)", "5.1", "5.1(side)",
                             "7.1", "7.1(wide)", "downmix"}) {
        const uint64_t layout = ek_get_channel_layout(name);
        ASSERT_NE(layout, 0u) << name;
        char buf[64];
        ek_get_channel_layout_string(buf, sizeof(buf), 0, layout);
        EXPECT_STREQ(buf, name);
    }
    // Channel names listed by the printer are valid terms.
    char buf[128];
    // The mask sets bits 0 to 18, and bit 18 has no name. The list therefore ends in a separator,
    // which the parser accepts, and the mask read back has only bits 0 to 17.
    ek_get_channel_layout_string(buf, sizeof(buf), 0, 0x7FFFF);
    std::string names(buf);
    // Keeps what follows the opening parenthesis; the pop_back below drops the closing one.
    names = names.substr(names.find('(') + 1);
    names.pop_back();
    EXPECT_EQ(ek_get_channel_layout(names.c_str()), 0x3FFFFu);
}

TEST(ChannelLayoutCounts, BitsAndDefaults)
{
    EXPECT_EQ(ek_get_channel_layout_nb_channels(0x6CF), 8);
    EXPECT_EQ(ek_get_channel_layout_nb_channels(~uint64_t{0}), 64);
    EXPECT_EQ(ek_get_channel_layout_nb_channels(0), 0);
    // Counts without a default layout, such as 7, 9 or a negative number, give 0.
    const std::pair<int, int64_t> defaults[] = {
        {1, 0x4}, {2, 0x3}, {3, 0xB}, {4, 0x107}, {5, 0x37}, {6, 0x3F},
        {8, 0x63F}, {0, 0}, {7, 0}, {9, 0}, {-1, 0}, {64, 0},
    };
    for (const auto &[channels, layout] : defaults)
        EXPECT_EQ(ek_get_default_channel_layout(channels), layout) << channels;
    EXPECT_EQ(EK_CH_FL, 1u);
    EXPECT_EQ(EK_CH_TBR, 1u << 17);
    EXPECT_EQ(EK_CH_DR, 1u << 30);
}

}  // namespace

namespace {

// The enumerators list every named layout once, and each name parses back to
// its mask; channel names are those of single bits only.
TEST(ChannelLayoutEnumeration, NamedLayoutsAndChannelNames)
{
    unsigned count = 0;
    uint64_t layout;
    const char *name;
    // The first nonzero return ends the walk, so count ends up as the first index past the last
    // layout.
    while (ek_get_standard_channel_layout(count, &layout, &name) == 0) {
        EXPECT_EQ(ek_get_channel_layout(name), layout) << name;
        ++count;
    }
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(ek_get_standard_channel_layout(12, &layout, &name), EKERROR(EINVAL));
    // Both output pointers may be null when only the return value is wanted.
    EXPECT_EQ(ek_get_standard_channel_layout(0, nullptr, nullptr), 0);

    EXPECT_STREQ(ek_get_channel_name(EK_CH_FL), "FL");
    EXPECT_STREQ(ek_get_channel_name(EK_CH_LFE), "LFE");
    EXPECT_STREQ(ek_get_channel_name(EK_CH_DR), "DR");
    EXPECT_EQ(ek_get_channel_name(0), nullptr);
    EXPECT_EQ(ek_get_channel_name(EK_CH_FL | EK_CH_FR), nullptr);
    EXPECT_EQ(ek_get_channel_name(uint64_t{1} << 20), nullptr);  // an unnamed bit
    EXPECT_EQ(ek_get_channel_name(uint64_t{1} << 63), nullptr);
}

}  // namespace
