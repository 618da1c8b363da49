// Image planes and buffers: line sizes, plane layout, size checks, palettes,
// allocation and copies.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ekutil/class.h"
#include "ekutil/error.h"
#include "ekutil/image.h"
#include "ekutil/mem.h"
#include "ekutil/pixfmt.h"
#include "log_capture.h"

namespace {

// One format and width with the line size in bytes expected for each of the four planes; a plane
// the format does not have expects 0.
struct LinesizeCase {
    EKPixelFormat fmt;
    int width;
    int linesizes[4];
};

// Runs each case through both entry points, the one that fills all four planes and the one that
// answers for a single plane, so the two cannot drift apart.
TEST(ImageLinesizes, FollowTheDescriptors)
{
    // Subsampled widths round up before they are scaled to bytes: NV12 at width 5 has 3 chroma
    // pairs of 2 bytes, hence 6, and UYYVYY411 has 2 groups of 6 bytes, hence 12. Formats packed
    // in bits round up to whole bytes: RGB4 at width 5 needs 20 bits, hence 3 bytes.
    const LinesizeCase cases[] = {
        {EK_PIX_FMT_YUV420P, 5, {5, 3, 3, 0}},
        // The max step of plane 0 belongs to a subsampled chroma component.
        {EK_PIX_FMT_YUYV422, 3, {8, 0, 0, 0}},
        {EK_PIX_FMT_UYYVYY411, 5, {12, 0, 0, 0}},
        {EK_PIX_FMT_NV12, 5, {5, 6, 0, 0}},
        {EK_PIX_FMT_RGB24, 5, {15, 0, 0, 0}},
        {EK_PIX_FMT_MONOW, 10, {2, 0, 0, 0}},
        {EK_PIX_FMT_RGB4, 5, {3, 0, 0, 0}},
        {EK_PIX_FMT_PAL8, 10, {10, 0, 0, 0}},
        {EK_PIX_FMT_YUVA420P, 7, {7, 4, 4, 7}},
        {EK_PIX_FMT_YUV410P, 9, {9, 3, 3, 0}},
        {EK_PIX_FMT_YUV420P16BE, 5, {10, 6, 6, 0}},
        {EK_PIX_FMT_RGB0, 3, {12, 0, 0, 0}},
        {EK_PIX_FMT_GBRP10LE, 3, {6, 6, 6, 0}},
        {EK_PIX_FMT_YUV420P, 0, {0, 0, 0, 0}},
    };
    for (const LinesizeCase &t : cases) {
        SCOPED_TRACE(ek_get_pix_fmt_name(t.fmt));
        // Starting from -1 shows that planes the format lacks are really written as 0, not just
        // left alone.
        int linesizes[4] = {-1, -1, -1, -1};
        ASSERT_EQ(ek_image_fill_linesizes(linesizes, t.fmt, t.width), 0);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(linesizes[i], t.linesizes[i]) << "plane " << i;
            EXPECT_EQ(ek_image_get_linesize(t.fmt, t.width, i), t.linesizes[i]) << "plane " << i;
        }
    }
}

TEST(ImageLinesizes, Errors)
{
    int linesizes[4];
    // The loop runs over int because the list mixes enumerators with bare numbers, which are cast
    // at the call.
    for (int fmt : {int{EK_PIX_FMT_VDPAU_H264}, int{EK_PIX_FMT_XVMCMC}, 89, 200, 300, -1}) {
        EXPECT_EQ(ek_image_get_linesize(static_cast<EKPixelFormat>(fmt), 10, 0), EKERROR(EINVAL)) << fmt;
        EXPECT_EQ(ek_image_fill_linesizes(linesizes, static_cast<EKPixelFormat>(fmt), 10), EKERROR(EINVAL));
    }
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_YUV420P, -1, 0), EKERROR(EINVAL));
    // Planes run from 0 to 3, so 4 and -1 are the nearest values outside on either side.
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_YUV420P, 10, 4), EKERROR(EINVAL));
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_YUV420P, 10, -1), EKERROR(EINVAL));
    // The chroma width of INT_MAX pixels is 1073741824. Adding 1 before the halving would overflow
    // an int, so the rounding up has to avoid that.
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_YUV420P, INT_MAX, 1), (INT_MAX >> 1) + 1);
    // At 8 bytes per pixel, 268435455 pixels take 2147483640 bytes, which still fits an int. One
    // pixel more makes 2147483648, one past INT_MAX, and must be refused.
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_RGBA64LE, INT_MAX / 8, 0), INT_MAX / 8 * 8);
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_RGBA64LE, INT_MAX / 8 + 1, 0), EKERROR(EINVAL));
    // 536870911 pixels of 4 bits are 2147483644 bits, which fits an int, but adding 7 to round up
    // does not. The expected value, 268435456, is therefore worked out in 64 bits.
    EXPECT_EQ(ek_image_get_linesize(EK_PIX_FMT_RGB4, INT_MAX / 4, 0), static_cast<int>((int64_t{INT_MAX / 4} * 4 + 7) / 8));

    // Planes computed before the failing one keep their line sizes.
    EXPECT_EQ(ek_image_fill_linesizes(linesizes, EK_PIX_FMT_NV12, INT_MAX), EKERROR(EINVAL));
    EXPECT_EQ(linesizes[0], INT_MAX);
    EXPECT_EQ(linesizes[1], 0);
    EXPECT_EQ(ek_image_fill_linesizes(nullptr, EK_PIX_FMT_YUV420P, 10), EKERROR(EINVAL));
}

TEST(ImageLinesizes, MaxPixelSteps)
{
    int steps[4], comps[4];
    // The first array gets the largest pixel step in each plane, the second the component that
    // step comes from. In YUYV422 the chroma samples lie 4 bytes apart and the luma samples 2, so
    // component 1 wins.
    ek_image_fill_max_pixsteps(steps, comps, &ek_pix_fmt_descriptors[EK_PIX_FMT_YUYV422]);
    EXPECT_EQ(steps[0], 4);
    EXPECT_EQ(comps[0], 1);  // ties keep the earlier component
    // The component array may be null when only the steps are wanted.
    ek_image_fill_max_pixsteps(steps, nullptr, &ek_pix_fmt_descriptors[EK_PIX_FMT_NV21]);
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(steps[1], 2);
    EXPECT_EQ(steps[2], 0);
}

TEST(ImagePointers, PlanesFollowEachOther)
{
    uint8_t *data[4];
    const int yuv[4] = {5, 3, 3, 0};
    // A null block still yields the total size, so a caller can learn how much to allocate. Here
    // it is 5 * 5 + 3 * 3 + 3 * 3 = 43, the chroma planes having 3 lines, 5 / 2 rounded up.
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_YUV420P, 5, nullptr, yuv), 43);
    // Only addresses are computed from this block, never read or written through, so it can be
    // smaller than the paletted and alpha layouts below.
    uint8_t block[64];
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_YUV420P, 5, block, yuv), 43);
    EXPECT_EQ(data[0], block);
    EXPECT_EQ(data[1], block + 25);
    EXPECT_EQ(data[2], block + 34);
    EXPECT_EQ(data[3], nullptr);

    // Paletted: plane 0 rounded up to 4 bytes, then the 1024-byte palette.
    const int pal[4] = {10, 0, 0, 0};
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_PAL8, 3, block, pal), 1056);
    EXPECT_EQ(data[1], block + 32);
    EXPECT_EQ(data[2], nullptr);

    const int alpha[4] = {7, 4, 4, 7};
    // The alpha plane has all 5 lines like luma, while chroma has 3. It starts after 35 + 12 + 12
    // = 59 bytes.
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_YUVA420P, 5, block, alpha), 35 + 12 + 12 + 35);
    EXPECT_EQ(data[3], block + 59);
}

TEST(ImagePointers, Errors)
{
    uint8_t block[16];
    uint8_t *const sentinel = block;
    uint8_t *data[4];
    // Line sizes missing from the list count as 0. The four pointers start out non-null, so
    // finding them null afterwards proves that a refused call clears them all.
    auto expect_rejected = [&](EKPixelFormat fmt, int height, std::initializer_list<int> sizes) {
        int linesizes[4] = {};
        std::copy(sizes.begin(), sizes.end(), linesizes);
        for (uint8_t *&p : data)
            p = sentinel;
        EXPECT_EQ(ek_image_fill_pointers(data, fmt, height, sentinel, linesizes), EKERROR(EINVAL));
        for (uint8_t *p : data)
            EXPECT_EQ(p, nullptr);
    };
    expect_rejected(EK_PIX_FMT_YUV420P, 0, {5, 3, 3});
    expect_rejected(EK_PIX_FMT_YUV420P, -4, {5, 3, 3});
    expect_rejected(EK_PIX_FMT_VAAPI_VLD, 4, {5, 3, 3});
    expect_rejected(static_cast<EKPixelFormat>(150), 4, {5});
    expect_rejected(EK_PIX_FMT_GRAY, 4, {-5});
    expect_rejected(EK_PIX_FMT_YUV420P, 4, {5, -3, 3});
    // Room for a palette is kept after plane 0 for every format.
    expect_rejected(EK_PIX_FMT_GRAY, 2, {(INT_MAX - 1024) / 2 + 1});
    // INT_MAX - 1023 bytes of pixels plus the 1024 of the palette come to INT_MAX + 1.
    expect_rejected(EK_PIX_FMT_PAL8, 1, {INT_MAX - 1023});
    // The chroma planes push the total over the limit.
    expect_rejected(EK_PIX_FMT_YUV444P, 2, {(INT_MAX - 1024) / 2, (INT_MAX - 1024) / 2, 1});
    expect_rejected(EK_PIX_FMT_YUV444P, 1, {100, INT_MAX, 0});
    // The last plane alone takes the total one byte past the limit.
    expect_rejected(EK_PIX_FMT_NV12, 2, {(INT_MAX - 1024) / 2, 1026});
    expect_rejected(EK_PIX_FMT_NV12, 2, {(INT_MAX - 1024) / 2, 2000});

    // The largest gray plane of two lines that passes: 2 * 1073741311 = INT_MAX - 1025. One more
    // byte per line makes 2147482624, and with 1024 for a palette that is one past INT_MAX, the
    // case refused above.
    int linesizes[4] = {(INT_MAX - 1024) / 2, 0, 0, 0};
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_GRAY, 2, nullptr, linesizes), INT_MAX - 1025);
    // NV12 has one chroma line for two luma lines, so 1025 more bytes bring the total to exactly
    // INT_MAX, which is still allowed.
    linesizes[1] = 1025;
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_NV12, 2, nullptr, linesizes), INT_MAX);

    EXPECT_EQ(ek_image_fill_pointers(nullptr, EK_PIX_FMT_GRAY, 2, block, linesizes), EKERROR(EINVAL));
    // Even with the line sizes missing, the pointers must be cleared, so this one is made non-null
    // first.
    data[0] = sentinel;
    EXPECT_EQ(ek_image_fill_pointers(data, EK_PIX_FMT_GRAY, 2, block, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(data[0], nullptr);
}

// A log context: an object that begins with a pointer to its class. The name in that class must
// open the logged line.
struct LogParent {
    const EKClass *cls;
};

const EKClass parent_class = {"Parent", ek_default_item_name, nullptr, 0, 0, 0, nullptr, nullptr};

TEST(ImageCheckSize, LimitsAndMessage)
{
    // The rows near the limit agree with (w + 128) * (h + 128) < INT_MAX / 8 = 268435455. 16255
    // squared gives 16383 * 16383 = 268402689 and passes, 16256 gives 268435456 and fails; 2080767
    // by 1 gives 2080895 * 129 = 268435455, equal and so refused. 0xFFFFFF80 + 128 would wrap to 0
    // in 32 bits, so that width must not slip through.
    const struct {
        uint32_t w, h;
        bool valid;
    } cases[] = {
        {1, 1, true},          {16255, 16255, true}, {16256, 16256, false}, {0, 10, false},
        {10, 0, false},        {0x80000000u, 1, false}, {1, 0xFFFFFFFFu, false}, {2080766, 1, true},
        {2080767, 1, false},
        {0xFFFFFF80u, 1, false},
    };
    LogCapture capture;
    for (const auto &t : cases)
        EXPECT_EQ(ek_image_check_size(t.w, t.h, 0, nullptr), t.valid ? 0 : EKERROR(EINVAL)) << t.w << "x" << t.h;
    // The refused sizes above have logged messages of their own; dropping them lets the checks
    // below count from index 0.
    LogCapture::clear();

    LogParent parent{&parent_class};
    // The third argument, 3, is added to the error level of the message, as the level check below
    // shows.
    EXPECT_EQ(ek_image_check_size(0, 10, 3, &parent), EKERROR(EINVAL));
    ASSERT_EQ(LogCapture::logged().size(), 1u);
    const LoggedMessage &entry = LogCapture::logged()[0];
    EXPECT_EQ(entry.message, "Picture size 0x10 is invalid\n");
    EXPECT_EQ(entry.level, EK_LOG_ERROR + 3);
    EXPECT_EQ(entry.class_name, "IMGUTILS");
    EXPECT_EQ(entry.class_version, (51 << 16) | (39 << 8) | 100);
    // The parent's prefix has to come first, at position 0, ahead of the one for the image class.
    EXPECT_EQ(entry.line.find("[Parent @ "), 0u) << entry.line;
    EXPECT_NE(entry.line.find("] [IMGUTILS @ "), std::string::npos) << entry.line;
    EXPECT_NE(entry.line.find("] Picture size 0x10 is invalid\n"), std::string::npos) << entry.line;
    EXPECT_EQ(ek_image_check_size(10, 0, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(LogCapture::logged().at(1).message, "Picture size 10x0 is invalid\n");
    EXPECT_EQ(LogCapture::logged().at(1).level, EK_LOG_ERROR);
}

TEST(ImagePalettes, SystematicPalettes)
{
    uint32_t pal[256];
    // RGB8 holds 3 bits of red, 3 of green and 2 of blue, scaled by 36, 36 and 85. Index 0x6D is
    // 011 011 01, giving 108, 108 and 85, or 0x6C6C55 under an opaque alpha. For RGB4_BYTE, index
    // 255 gives red 31 * 255 = 0x1EE1, which runs into the alpha byte and wraps the sum to
    // 0x1DE1FFFF.
    const struct {
        EKPixelFormat fmt;
        int index;
        uint32_t colour;
    } cases[] = {
        {EK_PIX_FMT_RGB8, 255, 0xFFFCFCFFu},     {EK_PIX_FMT_RGB8, 0, 0xFF000000u},
        {EK_PIX_FMT_RGB8, 0x6D, 0xFF6C6C55u},     {EK_PIX_FMT_BGR8, 7, 0xFFFC0000u},
        {EK_PIX_FMT_BGR8, 200, 0xFF0024FFu},      {EK_PIX_FMT_RGB4_BYTE, 15, 0xFFFFFFFFu},
        {EK_PIX_FMT_BGR4_BYTE, 9, 0xFFFF00FFu},
        // Beyond the 16 meaningful indices the products spill and wrap.
        {EK_PIX_FMT_RGB4_BYTE, 255, 0x1DE1FFFFu}, {EK_PIX_FMT_BGR4_BYTE, 255, 0x00001DE1u},
        {EK_PIX_FMT_GRAY, 0x42, 0xFF424242u},
    };
    for (const auto &t : cases) {
        ASSERT_EQ(ql_set_systematic_pal2(pal, t.fmt), 0);
        EXPECT_EQ(pal[t.index], t.colour) << ek_get_pix_fmt_name(t.fmt) << " " << t.index;
    }
    // A known pattern shows that a refused format leaves the palette untouched.
    std::memset(pal, 0xAB, sizeof(pal));
    for (int fmt : {int{EK_PIX_FMT_PAL8}, int{EK_PIX_FMT_RGB24}, 300, -1})
        EXPECT_EQ(ql_set_systematic_pal2(pal, static_cast<EKPixelFormat>(fmt)), EKERROR(EINVAL));
    EXPECT_EQ(pal[0], 0xABABABABu);
    EXPECT_EQ(ql_set_systematic_pal2(nullptr, EK_PIX_FMT_RGB8), EKERROR(EINVAL));
}

TEST(ImageAlloc, AlignedLinesAndOneBlock)
{
    uint8_t *pointers[4];
    int linesizes[4];
    // Both 17 luma and 9 chroma bytes are padded to 32, and 9 lines halve to 5, so the size is 288
    // + 160 + 160 = 608.
    const int size = ek_image_alloc(pointers, linesizes, 17, 9, EK_PIX_FMT_YUV420P, 32);
    ASSERT_EQ(size, 32 * 9 + 32 * 5 * 2);
    EXPECT_EQ(linesizes[0], 32);
    EXPECT_EQ(linesizes[1], 32);
    EXPECT_EQ(linesizes[2], 32);
    EXPECT_EQ(pointers[1], pointers[0] + 32 * 9);
    EXPECT_EQ(pointers[2], pointers[1] + 32 * 5);
    std::memset(pointers[0], 1, static_cast<size_t>(size) + 32);  // the whole block, slack included
    // All planes share one block, so freeing the first pointer releases everything.
    ek_freep(&pointers[0]);

    ASSERT_EQ(ek_image_alloc(pointers, linesizes, 10, 3, EK_PIX_FMT_PAL8, 1), 1056);
    EXPECT_EQ(pointers[1], pointers[0] + 32);
    ek_free(pointers[0]);

    // Pseudo-paletted formats come with their fixed palette.
    ASSERT_GT(ek_image_alloc(pointers, linesizes, 3, 3, EK_PIX_FMT_BGR8, 16), 0);
    uint32_t expected[256];
    ql_set_systematic_pal2(expected, EK_PIX_FMT_BGR8);
    EXPECT_EQ(std::memcmp(pointers[1], expected, sizeof(expected)), 0);
    ek_free(pointers[0]);
}

TEST(ImageAlloc, Errors)
{
    uint8_t *pointers[4];
    int linesizes[4];
    // The alignment must be a positive power of two.
    for (int align : {0, 3, 24, -32})
        EXPECT_EQ(ek_image_alloc(pointers, linesizes, 8, 8, EK_PIX_FMT_GRAY, align), EKERROR(EINVAL)) << align;
    {
        LogCapture capture;
        EXPECT_EQ(ek_image_alloc(pointers, linesizes, 0, 8, EK_PIX_FMT_GRAY, 1), EKERROR(EINVAL));
        EXPECT_EQ(LogCapture::logged().size(), 1u);
    }
    EXPECT_EQ(ek_image_alloc(pointers, linesizes, 8, 8, EK_PIX_FMT_VDA_VLD, 1), EKERROR(EINVAL));
    EXPECT_EQ(ek_image_alloc(pointers, linesizes, 8, 8, static_cast<EKPixelFormat>(100), 1), EKERROR(EINVAL));
    // A line padded beyond the limit.
    EXPECT_EQ(ek_image_alloc(pointers, linesizes, 16000, 16000, EK_PIX_FMT_GRAY, 1 << 30), EKERROR(EINVAL));

    ek_max_alloc(1000);
    EXPECT_EQ(ek_image_alloc(pointers, linesizes, 100, 100, EK_PIX_FMT_GRAY, 1), EKERROR(ENOMEM));
    // The limit outlives this call, so it is lifted before later allocations can run into it.
    ek_max_alloc(INT_MAX);
    for (uint8_t *p : pointers)
        EXPECT_EQ(p, nullptr);

    EXPECT_EQ(ek_image_alloc(nullptr, linesizes, 8, 8, EK_PIX_FMT_GRAY, 1), EKERROR(EINVAL));
    EXPECT_EQ(ek_image_alloc(pointers, nullptr, 8, 8, EK_PIX_FMT_GRAY, 1), EKERROR(EINVAL));
}

TEST(ImageCopy, PlaneCopiesWithNegativeLineSizes)
{
    const uint8_t src[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    uint8_t dst[3][5];
    std::memset(dst, 0xEE, sizeof(dst));
    // Bottom-up source into a top-down destination: the lines swap.
    ek_image_copy_plane(&dst[0][0], 5, &src[2][0], -4, 3, 3);
    const uint8_t expected[3][5] = {{9, 10, 11, 0xEE, 0xEE}, {5, 6, 7, 0xEE, 0xEE}, {1, 2, 3, 0xEE, 0xEE}};
    EXPECT_EQ(std::memcmp(dst, expected, sizeof(dst)), 0);

    std::memset(dst, 0xEE, sizeof(dst));
    // A null pointer on either side, a negative width or no lines must each leave the destination
    // as it was.
    ek_image_copy_plane(nullptr, 5, &src[0][0], 4, 3, 3);
    ek_image_copy_plane(&dst[0][0], 5, nullptr, 4, 3, 3);
    ek_image_copy_plane(&dst[0][0], 5, &src[0][0], 4, -3, 3);
    ek_image_copy_plane(&dst[0][0], 5, &src[0][0], 4, 3, 0);
    EXPECT_EQ(dst[0][0], 0xEE);
}

TEST(ImageCopy, WholeImages)
{
    // Odd sizes: the chroma planes have ceil(9 / 2) = 5 lines of 3 bytes.
    uint8_t *src[4], *dst[4];
    int src_linesizes[4], dst_linesizes[4];
    ASSERT_GT(ek_image_alloc(src, src_linesizes, 5, 9, EK_PIX_FMT_YUV420P, 1), 0);
    ASSERT_GT(ek_image_alloc(dst, dst_linesizes, 5, 9, EK_PIX_FMT_YUV420P, 16), 0);
    // With an alignment of 1 the source planes lie back to back, so one loop from plane 0 fills
    // all 75 bytes with distinct values.
    for (int i = 0; i < 45 + 15 + 15; i++)
        src[0][i] = static_cast<uint8_t>(i + 1);
    // Zeroing the destination first lets the loop below check that the padding up to byte 16 of
    // each line stays untouched.
    std::memset(dst[0], 0, 16 * 9 + 16 * 5 * 2);
    ek_image_copy(dst, dst_linesizes, src, src_linesizes, EK_PIX_FMT_YUV420P, 5, 9);
    for (int plane = 0; plane < 3; plane++) {
        const int lines = plane ? 5 : 9, width = plane ? 3 : 5;
        for (int y = 0; y < lines; y++)
            for (int x = 0; x < 16; x++)
                EXPECT_EQ(dst[plane][y * 16 + x], x < width ? src[plane][y * width + x] : 0)
                    << plane << " " << y << " " << x;
    }
    ek_free(src[0]);
    ek_free(dst[0]);

    // Paletted: the pixels and the whole palette.
    ASSERT_GT(ek_image_alloc(src, src_linesizes, 3, 2, EK_PIX_FMT_PAL8, 1), 0);
    ASSERT_GT(ek_image_alloc(dst, dst_linesizes, 3, 2, EK_PIX_FMT_PAL8, 4), 0);
    for (int i = 0; i < 6; i++)
        src[0][i] = static_cast<uint8_t>(i * 40);
    for (int i = 0; i < 1024; i++)
        src[1][i] = static_cast<uint8_t>(i * 7);
    ek_image_copy(dst, dst_linesizes, src, src_linesizes, EK_PIX_FMT_PAL8, 3, 2);
    EXPECT_EQ(std::memcmp(dst[0], src[0], 3), 0);
    EXPECT_EQ(std::memcmp(dst[0] + 4, src[0] + 3, 3), 0);
    EXPECT_EQ(std::memcmp(dst[1], src[1], 1024), 0);
    // Without lines the palette is still copied, the pixels are not.
    std::memset(dst[1], 0, 1024);
    dst[0][0] = 0xEE;
    for (int height : {0, -2}) {
        ek_image_copy(dst, dst_linesizes, src, src_linesizes, EK_PIX_FMT_PAL8, 3, height);
        EXPECT_EQ(dst[0][0], 0xEE);
        EXPECT_EQ(std::memcmp(dst[1], src[1], 1024), 0);
    }

    // Hardware and unknown formats copy nothing.
    std::memset(dst[0], 0, 8);
    ek_image_copy(dst, dst_linesizes, src, src_linesizes, EK_PIX_FMT_DXVA2_VLD, 3, 2);
    ek_image_copy(dst, dst_linesizes, src, src_linesizes, static_cast<EKPixelFormat>(1000), 3, 2);
    // The source has 40 at this position, so a 0 shows that no pixels arrived.
    EXPECT_EQ(dst[0][1], 0);
    ek_free(src[0]);
    ek_free(dst[0]);
}

// Planes without padding are copied as one block; padding on either side,
// or a negative line size, keeps the copy line by line. Either way exactly
// the lines' bytes arrive, and nothing after the last line is written.
TEST(ImageCopy, TightAndPaddedPlanesCopyExactlyTheirLines)
{
    constexpr int width = 7, height = 5, guard = 16;
    const struct {
        int src_linesize, dst_linesize;
    } cases[] = {{7, 7}, {8, 7}, {7, 9}, {-7, 7}, {7, -7}};
    for (const auto &c : cases) {
        // The source holds at most 8 * 5 = 40 bytes numbered from 1, so no copied byte can be
        // mistaken for the 0xEE filler.
        const int src_span = std::abs(c.src_linesize) * height, dst_span = std::abs(c.dst_linesize) * height;
        std::vector<uint8_t> src(src_span), dst(dst_span + guard, 0xEE);
        for (int i = 0; i < src_span; i++)
            src[i] = static_cast<uint8_t>(i + 1);
        // A negative line size starts at the last line of its block.
        const uint8_t *src_start = src.data() + (c.src_linesize < 0 ? src_span + c.src_linesize : 0);
        uint8_t *dst_start = dst.data() + (c.dst_linesize < 0 ? dst_span + c.dst_linesize : 0);
        ek_image_copy_plane(dst_start, c.dst_linesize, src_start, c.src_linesize, width, height);
        // Runs over the padding too: with 9-byte lines, bytes 7 and 8 must still be filler.
        for (int y = 0; y < height; y++)
            for (int x = 0; x < std::abs(c.dst_linesize); x++)
                EXPECT_EQ(dst_start[y * c.dst_linesize + x], x < width ? src_start[y * c.src_linesize + x] : 0xEE)
                    << c.src_linesize << " " << c.dst_linesize << " " << y << " " << x;
        for (int i = 0; i < guard; i++)
            EXPECT_EQ(dst[dst_span + i], 0xEE) << c.src_linesize << " " << c.dst_linesize;
    }
}

}  // namespace
