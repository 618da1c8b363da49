// Channel layout names, parsing and printing.

#include "ekutil/channel_layout.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/str.h"
#include "internal/bit_count.h"

namespace {

// Indexed by bit; the slots of bits 18 to 28 are empty.
constexpr std::array<const char *, 31> channel_names{
    "FL",  "FR",  "FC",  "LFE", "BL",  "BR",  "FLC",   "FRC",   "BC",    "SL",    "SR",
    "TC",  "TFL", "TFC", "TFR", "TBL", "TBC", "TBR",   nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DL", "DR",
};

// One row serves parsing, default lookup, printing and enumeration. nb_channels must equal the
// number of bits set in layout, since the printer matches a row on both values.
struct NamedLayout {
    const char *name;
    int nb_channels;
    uint64_t layout;
};

// Order matters: the first layout with a given channel count is its default.
constexpr std::array<NamedLayout, 12> named_layouts{{
    {"mono", 1, EK_CH_FC},
    {"stereo", 2, EK_CH_FL | EK_CH_FR},
    {"2.1", 3, EK_CH_FL | EK_CH_FR | EK_CH_LFE},
    {"4.0", 4, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_BC},
    {"quad", 4, EK_CH_FL | EK_CH_FR | EK_CH_BL | EK_CH_BR},
    {"5.0", 5, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_BL | EK_CH_BR},
    {"5.0(side)", 5, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_SL | EK_CH_SR},
    {"5.1", 6, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_LFE | EK_CH_BL | EK_CH_BR},
    {"5.1(side)", 6, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_LFE | EK_CH_SL | EK_CH_SR},
    {"7.1", 8, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_LFE | EK_CH_BL | EK_CH_BR | EK_CH_SL | EK_CH_SR},
    {"7.1(wide)", 8, EK_CH_FL | EK_CH_FR | EK_CH_FC | EK_CH_LFE | EK_CH_FLC | EK_CH_FRC | EK_CH_SL | EK_CH_SR},
    {"downmix", 2, EK_CH_DL | EK_CH_DR},
}};

// The term is a slice of a longer text with no terminator of its own, so the lengths are compared
// first. That also keeps "FL" from matching the start of "FLC".
bool term_is(const char *term, size_t length, const char *name)
{
    return std::strlen(name) == length && std::memcmp(term, name, length) == 0;
}

uint64_t default_layout(long nb_channels)
{
    for (const NamedLayout &named : named_layouts)
        if (named.nb_channels == nb_channels)
            return named.layout;
    return 0;
}

// The mask of one term, term[0..length); 0 when it is not valid. The number
// readers run on the whole text and must stop exactly at the term's end.
uint64_t term_layout(const char *term, size_t length)
{
    for (const NamedLayout &named : named_layouts)
        if (term_is(term, length, named.name))
            return named.layout;
    for (size_t bit = 0; bit < channel_names.size(); bit++)
        if (channel_names[bit] && term_is(term, length, channel_names[bit]))
            return uint64_t{1} << bit;

    const char *end = term + length;
    char *stop;
    // A plain decimal number is a channel count, with or without a trailing c: "6" and "6c" both
    // give 5.1, and "3" gives 2.1, not the mask 3. For "0x3" this read stops at the x, so the term
    // falls through to the mask reader below, which gives stereo.
    const long count = std::strtol(term, &stop, 10);
    if (stop == end || (stop + 1 == end && *stop == 'c'))
        return default_layout(count);

    // strtoll sets errno only on failure, so a value left by an earlier call would look like a
    // range error here.
    errno = 0;
    const long long mask = std::strtoll(term, &stop, 0);
    // An out-of-range mask would be read as the nearest representable one.
    if (stop == end && errno != ERANGE && mask > 0)
        return static_cast<uint64_t>(mask);
    return 0;
}

}  // namespace

extern "C" {

// ORs together the masks of terms separated by + or |, so "stereo+FC" gives FL, FR and FC, and
// overlapping terms do no harm. One invalid or empty term makes the whole result 0, as does a null
// or empty name.
EK_API uint64_t ek_get_channel_layout(const char *name)
{
    if (!name)
        return 0;
    const char *end = name + std::strlen(name);
    uint64_t layout = 0;
    for (const char *term = name; term < end;) {
        const size_t length = std::strcspn(term, "+|");
        const uint64_t mask = term_layout(term, length);
        if (!mask)
            return 0;
        layout |= mask;
        // Steps over the separator but not over the terminating NUL, so term never passes end. For
        // "FL+" it lands on end and the loop stops, which is why a trailing separator is accepted.
        term += length + (term[length] ? 1 : 0);
    }
    return layout;
}

// Prints a table name when there is one, otherwise a count and a channel list, such as "3 channels
// (FL+FR+BC)". A positive nb_channels is printed as given, even if it disagrees with the mask.
EK_API void ek_get_channel_layout_string(char *buf, int buf_size, int nb_channels, uint64_t channel_layout)
{
    if (buf_size <= 0)
        return;
    const uint32_t size = static_cast<uint32_t>(buf_size);
    if (nb_channels <= 0)
        nb_channels = ek_get_channel_layout_nb_channels(channel_layout);
    for (const NamedLayout &named : named_layouts) {
        // Both values must match: the stereo mask with a count of 6 prints as "6 channels
        // (FL+FR)".
        if (named.nb_channels == nb_channels && named.layout == channel_layout) {
            ek_strlcpy(buf, named.name, size);
            return;
        }
    }
    std::snprintf(buf, size, "%d channels", nb_channels);
    if (!channel_layout)
        return;
    ek_strlcat(buf, " (", size);
    bool first = true;
    for (unsigned bit = 0; bit < 64; bit++) {
        if (!(channel_layout & (uint64_t{1} << bit)))
            continue;
        // Unnamed bits print nothing but still count for the separators.
        const char *channel = bit < channel_names.size() ? channel_names[bit] : nullptr;
        if (channel) {
            if (!first)
                ek_strlcat(buf, "+", size);
            ek_strlcat(buf, channel, size);
        }
        // Cleared for unnamed bits too, so a mask of bits 18 and 29 lists as "(+DL)".
        first = false;
    }
    ek_strlcat(buf, ")", size);
}

EK_API int ek_get_channel_layout_nb_channels(uint64_t channel_layout)
{
    return ek::bit_count(channel_layout);
}

EK_API int64_t ek_get_default_channel_layout(int nb_channels)
{
    return static_cast<int64_t>(default_layout(nb_channels));
}

// Lets a caller walk the table by raising index from 0 until the error comes back. Either output
// pointer may be null, and the name points into static storage, so it must not be freed.
EK_API int ek_get_standard_channel_layout(unsigned index, uint64_t *layout, const char **name)
{
    if (index >= named_layouts.size())
        return EKERROR(EINVAL);
    if (layout)
        *layout = named_layouts[index].layout;
    if (name)
        *name = named_layouts[index].name;
    return 0;
}

EK_API const char *ek_get_channel_name(uint64_t channel)
{
    if (channel == 0 || (channel & (channel - 1)) != 0)  // exactly one bit
        return nullptr;
    // The test above has ruled out zero, for which countr_zero would return 64. Bit 3, for
    // example, gives "LFE"; bits in the table's gap or past its end give null.
    const int bit = std::countr_zero(channel);
    return bit < static_cast<int>(channel_names.size()) ? channel_names[bit] : nullptr;
}

}  // extern "C"
