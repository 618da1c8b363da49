// Printable names of media types and picture types.

#include "ekutil/media.h"

#include <array>

namespace {

// Indexed directly by the enum value, so entries must stay in the order of EKMediaType's
// numbering.
constexpr std::array<const char *, 5> media_type_names{"video", "audio", "data", "subtitle", "attachment"};
constexpr std::array<char, 8> picture_type_chars{'?', 'I', 'P', 'B', 'S', 'i', 'p', 'b'};

}  // namespace

extern "C" {

EK_API const char *ek_get_media_type_string(EKMediaType media_type)
{
    const int index = media_type;
    // Negative values and those from 5 up yield null, so callers must check before printing.
    if (index < 0 || index >= static_cast<int>(media_type_names.size()))
        return nullptr;
    return media_type_names[index];
}

EK_API char ek_get_picture_type_char(EKPictureType picture_type)
{
    const int index = picture_type;
    // Out-of-range values such as -1 or 8 give the same '?' as entry 0.
    if (index < 0 || index >= static_cast<int>(picture_type_chars.size()))
        return '?';
    return picture_type_chars[index];
}

}  // extern "C"
