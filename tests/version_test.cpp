// Library identity, media type names and picture type characters.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "ekutil/media.h"
#include "ekutil/version.h"

namespace {

// A C caller may pass any int for these types. In C++ a value outside an
// enumeration's range is undefined unless the enumeration has a fixed
// underlying type, which is what allows list-initialisation from an int.
template <typename E>
concept holds_every_int = requires { E{-1}; E{INT_MAX}; E{INT_MIN}; };
static_assert(holds_every_int<EKMediaType>);
static_assert(holds_every_int<EKPictureType>);

TEST(Version, IdentityQueries)
{
    EXPECT_EQ(ekutil_version(), 3352420u);
    EXPECT_EQ(ekutil_version() >> 16, 51u);
    EXPECT_EQ((ekutil_version() >> 8) & 0xFF, 39u);
    EXPECT_EQ(ekutil_version() & 0xFF, 100u);
    EXPECT_EQ(ekutil_version(), static_cast<uint32_t>(EKUTIL_VERSION_INT));
    EXPECT_STREQ(ekutil_license(), "LGPL version 2.1 or later");
    ASSERT_NE(ekutil_configuration(), nullptr);
    EXPECT_NE(std::strstr(ekutil_configuration(), "--build-type="), nullptr);
}

TEST(Version, MediaTypeNames)
{
    const char *names[] = {"video", "audio", "data", "subtitle", "attachment"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(ek_get_media_type_string(static_cast<EKMediaType>(i)), names[i]);
    EXPECT_EQ(ek_get_media_type_string(static_cast<EKMediaType>(-1)), nullptr);
    EXPECT_EQ(ek_get_media_type_string(static_cast<EKMediaType>(5)), nullptr);
}

TEST(Version, PictureTypeCharacters)
{
    const char expected[] = "?IPBSipb";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ek_get_picture_type_char(static_cast<EKPictureType>(i)), expected[i]) << i;
    for (int outside : {-1, 8, 100})
        EXPECT_EQ(ek_get_picture_type_char(static_cast<EKPictureType>(outside)), '?');
}

}  // namespace
