// Pixel format descriptors, name lookup and the generic line reader and writer.

#include "ekutil/pixfmt.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "internal/byte_order.h"

namespace {

constexpr uint8_t BE = EK_PIX_FMT_FLAG_BE;
constexpr uint8_t PAL = EK_PIX_FMT_FLAG_PAL;
constexpr uint8_t BITSTREAM = EK_PIX_FMT_FLAG_BITSTREAM;
constexpr uint8_t HWACCEL = EK_PIX_FMT_FLAG_HWACCEL;
constexpr uint8_t PLANAR = EK_PIX_FMT_FLAG_PLANAR;
constexpr uint8_t RGB = EK_PIX_FMT_FLAG_RGB;
constexpr uint8_t PSEUDOPAL = EK_PIX_FMT_FLAG_PSEUDOPAL;

// A component word from its actual step and depth (the word stores both
// minus one).
constexpr EKComponentDescriptor comp(unsigned plane, unsigned step, unsigned offset_p1, unsigned shift,
                                     unsigned depth)
{
    EKComponentDescriptor c{};
    c.plane = plane & 3;
    c.step_m1 = (step - 1) & 7;
    c.offset_p1 = offset_p1 & 7;
    c.shift = shift & 7;
    c.depth_m1 = (depth - 1) & 15;
    return c;
}

constexpr EKPixFmtDescriptor format(const char *name, unsigned nb_components, unsigned chroma_shift_w,
                                    unsigned chroma_shift_h, unsigned flags, EKComponentDescriptor c0 = {},
                                    EKComponentDescriptor c1 = {}, EKComponentDescriptor c2 = {},
                                    EKComponentDescriptor c3 = {})
{
    return EKPixFmtDescriptor{name,
                              static_cast<uint8_t>(nb_components),
                              static_cast<uint8_t>(chroma_shift_w),
                              static_cast<uint8_t>(chroma_shift_h),
                              static_cast<uint8_t>(flags),
                              {c0, c1, c2, c3}};
}

}  // namespace

static_assert(sizeof(EKComponentDescriptor) == 2 && alignof(EKComponentDescriptor) == 2);
// The name pointer, four bytes, then the words: 16 bytes with the words at
// offset 8 on 32-bit targets, 24 and 12 on 64-bit ones.
static_assert(offsetof(EKPixFmtDescriptor, comp) == sizeof(void *) + 4);
static_assert(sizeof(EKPixFmtDescriptor) == (sizeof(void *) == 4 ? 16 : 24));

// The unassigned values 89 to 290 between the two runs of defined formats.
#define UNASSIGNED_2 {}, {}
#define UNASSIGNED_10 UNASSIGNED_2, UNASSIGNED_2, UNASSIGNED_2, UNASSIGNED_2, UNASSIGNED_2
#define UNASSIGNED_50 UNASSIGNED_10, UNASSIGNED_10, UNASSIGNED_10, UNASSIGNED_10, UNASSIGNED_10
#define UNASSIGNED_202 UNASSIGNED_50, UNASSIGNED_50, UNASSIGNED_50, UNASSIGNED_50, UNASSIGNED_2

// Components are listed in memory order; the name says which colour each one
// is, so bgr24 shares the words of rgb24 and the four 32-bit orders share
// one set. Big-endian packed 16-bit formats give offset_p1 0 to byte-wide
// components in the high byte: the reader adds one byte for big-endian
// formats when it reads a single byte.
extern "C" EK_API constexpr EKPixFmtDescriptor ek_pix_fmt_descriptors[EK_PIX_FMT_COUNT] = {
    format("yuv420p", 3, 1, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 0
    format("yuyv422", 3, 1, 0, 0, comp(0, 2, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 4, 0, 8)),  // 1
    format("rgb24", 3, 0, 0, RGB, comp(0, 3, 1, 0, 8), comp(0, 3, 2, 0, 8), comp(0, 3, 3, 0, 8)),  // 2
    format("bgr24", 3, 0, 0, RGB, comp(0, 3, 1, 0, 8), comp(0, 3, 2, 0, 8), comp(0, 3, 3, 0, 8)),  // 3
    format("yuv422p", 3, 1, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 4
    format("yuv444p", 3, 0, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 5
    format("yuv410p", 3, 2, 2, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 6
    format("yuv411p", 3, 2, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 7
    format("gray", 1, 0, 0, 0, comp(0, 1, 1, 0, 8)),  // 8
    format("monow", 1, 0, 0, BITSTREAM, comp(0, 1, 1, 0, 1)),  // 9
    format("monob", 1, 0, 0, BITSTREAM, comp(0, 1, 1, 7, 1)),  // 10
    format("pal8", 1, 0, 0, PAL, comp(0, 1, 1, 0, 8)),  // 11
    format("yuvj420p", 3, 1, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 12
    format("yuvj422p", 3, 1, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 13
    format("yuvj444p", 3, 0, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 14
    format("xvmcmc", 0, 0, 0, HWACCEL),  // 15
    format("xvmcidct", 0, 0, 0, HWACCEL),  // 16
    format("uyvy422", 3, 1, 0, 0, comp(0, 2, 2, 0, 8), comp(0, 4, 1, 0, 8), comp(0, 4, 3, 0, 8)),  // 17
    format("uyyvyy411", 3, 2, 0, 0, comp(0, 4, 2, 0, 8), comp(0, 6, 1, 0, 8), comp(0, 6, 4, 0, 8)),  // 18
    format("bgr8", 3, 0, 0, RGB | PSEUDOPAL, comp(0, 1, 1, 6, 2), comp(0, 1, 1, 3, 3), comp(0, 1, 1, 0, 3)),  // 19
    format("bgr4", 3, 0, 0, BITSTREAM | RGB, comp(0, 4, 1, 0, 1), comp(0, 4, 2, 0, 2), comp(0, 4, 4, 0, 1)),  // 20
    format("bgr4_byte", 3, 0, 0, RGB | PSEUDOPAL, comp(0, 1, 1, 3, 1), comp(0, 1, 1, 1, 2), comp(0, 1, 1, 0, 1)),  // 21
    format("rgb8", 3, 0, 0, RGB | PSEUDOPAL, comp(0, 1, 1, 6, 2), comp(0, 1, 1, 3, 3), comp(0, 1, 1, 0, 3)),  // 22
    format("rgb4", 3, 0, 0, BITSTREAM | RGB, comp(0, 4, 1, 0, 1), comp(0, 4, 2, 0, 2), comp(0, 4, 4, 0, 1)),  // 23
    format("rgb4_byte", 3, 0, 0, RGB | PSEUDOPAL, comp(0, 1, 1, 3, 1), comp(0, 1, 1, 1, 2), comp(0, 1, 1, 0, 1)),  // 24
    format("nv12", 3, 1, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 2, 1, 0, 8), comp(1, 2, 2, 0, 8)),  // 25
    format("nv21", 3, 1, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 2, 1, 0, 8), comp(1, 2, 2, 0, 8)),  // 26
    format("argb", 4, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 27
    format("rgba", 4, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 28
    format("abgr", 4, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 29
    format("bgra", 4, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 30
    format("gray16be", 1, 0, 0, BE, comp(0, 2, 1, 0, 16)),  // 31
    format("gray16le", 1, 0, 0, 0, comp(0, 2, 1, 0, 16)),  // 32
    format("yuv440p", 3, 0, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 33
    format("yuvj440p", 3, 0, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 34
    format("yuva420p", 4, 1, 1, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8), comp(3, 1, 1, 0, 8)),  // 35
    format("vdpau_h264", 0, 1, 1, HWACCEL),  // 36
    format("vdpau_mpeg1", 0, 1, 1, HWACCEL),  // 37
    format("vdpau_mpeg2", 0, 1, 1, HWACCEL),  // 38
    format("vdpau_wmv3", 0, 1, 1, HWACCEL),  // 39
    format("vdpau_vc1", 0, 1, 1, HWACCEL),  // 40
    format("rgb48be", 3, 0, 0, BE | RGB, comp(0, 6, 1, 0, 16), comp(0, 6, 3, 0, 16), comp(0, 6, 5, 0, 16)),  // 41
    format("rgb48le", 3, 0, 0, RGB, comp(0, 6, 1, 0, 16), comp(0, 6, 3, 0, 16), comp(0, 6, 5, 0, 16)),  // 42
    format("rgb565be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 3, 5), comp(0, 2, 1, 5, 6), comp(0, 2, 1, 0, 5)),  // 43
    format("rgb565le", 3, 0, 0, RGB, comp(0, 2, 2, 3, 5), comp(0, 2, 1, 5, 6), comp(0, 2, 1, 0, 5)),  // 44
    format("rgb555be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 2, 5), comp(0, 2, 1, 5, 5), comp(0, 2, 1, 0, 5)),  // 45
    format("rgb555le", 3, 0, 0, RGB, comp(0, 2, 2, 2, 5), comp(0, 2, 1, 5, 5), comp(0, 2, 1, 0, 5)),  // 46
    format("bgr565be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 3, 5), comp(0, 2, 1, 5, 6), comp(0, 2, 1, 0, 5)),  // 47
    format("bgr565le", 3, 0, 0, RGB, comp(0, 2, 2, 3, 5), comp(0, 2, 1, 5, 6), comp(0, 2, 1, 0, 5)),  // 48
    format("bgr555be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 2, 5), comp(0, 2, 1, 5, 5), comp(0, 2, 1, 0, 5)),  // 49
    format("bgr555le", 3, 0, 0, RGB, comp(0, 2, 2, 2, 5), comp(0, 2, 1, 5, 5), comp(0, 2, 1, 0, 5)),  // 50
    format("vaapi_moco", 0, 1, 1, HWACCEL),  // 51
    format("vaapi_idct", 0, 1, 1, HWACCEL),  // 52
    format("vaapi_vld", 0, 1, 1, HWACCEL),  // 53
    format("yuv420p16le", 3, 1, 1, PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 54
    format("yuv420p16be", 3, 1, 1, BE | PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 55
    format("yuv422p16le", 3, 1, 0, PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 56
    format("yuv422p16be", 3, 1, 0, BE | PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 57
    format("yuv444p16le", 3, 0, 0, PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 58
    format("yuv444p16be", 3, 0, 0, BE | PLANAR, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 59
    format("vdpau_mpeg4", 0, 1, 1, HWACCEL),  // 60
    format("dxva2_vld", 0, 1, 1, HWACCEL),  // 61
    format("rgb444le", 3, 0, 0, RGB, comp(0, 2, 2, 0, 4), comp(0, 2, 1, 4, 4), comp(0, 2, 1, 0, 4)),  // 62
    format("rgb444be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 0, 4), comp(0, 2, 1, 4, 4), comp(0, 2, 1, 0, 4)),  // 63
    format("bgr444le", 3, 0, 0, RGB, comp(0, 2, 2, 0, 4), comp(0, 2, 1, 4, 4), comp(0, 2, 1, 0, 4)),  // 64
    format("bgr444be", 3, 0, 0, BE | RGB, comp(0, 2, 0, 0, 4), comp(0, 2, 1, 4, 4), comp(0, 2, 1, 0, 4)),  // 65
    format("gray8a", 2, 0, 0, 0, comp(0, 2, 1, 0, 8), comp(0, 2, 2, 0, 8)),  // 66
    format("bgr48be", 3, 0, 0, BE | RGB, comp(0, 6, 1, 0, 16), comp(0, 6, 3, 0, 16), comp(0, 6, 5, 0, 16)),  // 67
    format("bgr48le", 3, 0, 0, RGB, comp(0, 6, 1, 0, 16), comp(0, 6, 3, 0, 16), comp(0, 6, 5, 0, 16)),  // 68
    format("yuv420p9be", 3, 1, 1, BE | PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 69
    format("yuv420p9le", 3, 1, 1, PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 70
    format("yuv420p10be", 3, 1, 1, BE | PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 71
    format("yuv420p10le", 3, 1, 1, PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 72
    format("yuv422p10be", 3, 1, 0, BE | PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 73
    format("yuv422p10le", 3, 1, 0, PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 74
    format("yuv444p9be", 3, 0, 0, BE | PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 75
    format("yuv444p9le", 3, 0, 0, PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 76
    format("yuv444p10be", 3, 0, 0, BE | PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 77
    format("yuv444p10le", 3, 0, 0, PLANAR, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 78
    format("yuv422p9be", 3, 1, 0, BE | PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 79
    format("yuv422p9le", 3, 1, 0, PLANAR, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 80
    format("vda_vld", 0, 1, 1, HWACCEL),  // 81
    format("gbrp", 3, 0, 0, PLANAR | RGB, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8)),  // 82
    format("gbrp9be", 3, 0, 0, BE | PLANAR | RGB, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 83
    format("gbrp9le", 3, 0, 0, PLANAR | RGB, comp(0, 2, 1, 0, 9), comp(1, 2, 1, 0, 9), comp(2, 2, 1, 0, 9)),  // 84
    format("gbrp10be", 3, 0, 0, BE | PLANAR | RGB, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 85
    format("gbrp10le", 3, 0, 0, PLANAR | RGB, comp(0, 2, 1, 0, 10), comp(1, 2, 1, 0, 10), comp(2, 2, 1, 0, 10)),  // 86
    format("gbrp16be", 3, 0, 0, BE | PLANAR | RGB, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 87
    format("gbrp16le", 3, 0, 0, PLANAR | RGB, comp(0, 2, 1, 0, 16), comp(1, 2, 1, 0, 16), comp(2, 2, 1, 0, 16)),  // 88
    UNASSIGNED_202,
    format("rgba64be", 4, 0, 0, BE | RGB, comp(0, 8, 1, 0, 16), comp(0, 8, 3, 0, 16), comp(0, 8, 5, 0, 16), comp(0, 8, 7, 0, 16)),  // 291
    format("rgba64le", 4, 0, 0, RGB, comp(0, 8, 1, 0, 16), comp(0, 8, 3, 0, 16), comp(0, 8, 5, 0, 16), comp(0, 8, 7, 0, 16)),  // 292
    format("bgra64be", 4, 0, 0, BE, comp(0, 8, 1, 0, 16), comp(0, 8, 3, 0, 16), comp(0, 8, 5, 0, 16), comp(0, 8, 7, 0, 16)),  // 293
    format("bgra64le", 4, 0, 0, 0, comp(0, 8, 1, 0, 16), comp(0, 8, 3, 0, 16), comp(0, 8, 5, 0, 16), comp(0, 8, 7, 0, 16)),  // 294
    format("0rgb", 3, 0, 0, RGB, comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 295
    format("rgb0", 3, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 296
    format("0bgr", 3, 0, 0, RGB, comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 297
    format("bgr0", 3, 0, 0, RGB, comp(0, 4, 1, 0, 8), comp(0, 4, 2, 0, 8), comp(0, 4, 3, 0, 8), comp(0, 4, 4, 0, 8)),  // 298
    format("yuva444p", 4, 0, 0, PLANAR, comp(0, 1, 1, 0, 8), comp(1, 1, 1, 0, 8), comp(2, 1, 1, 0, 8), comp(3, 1, 1, 0, 8)),  // 299
};

#undef UNASSIGNED_2
#undef UNASSIGNED_10
#undef UNASSIGNED_50
#undef UNASSIGNED_202

static_assert(ek_pix_fmt_descriptors[EK_PIX_FMT_GBRP16LE].name[0] == 'g' &&
              ek_pix_fmt_descriptors[89].name == nullptr && ek_pix_fmt_descriptors[290].name == nullptr &&
              ek_pix_fmt_descriptors[EK_PIX_FMT_RGBA64BE].name[0] == 'r' &&
              ek_pix_fmt_descriptors[EK_PIX_FMT_YUVA444P].nb_components == 4);

namespace {

constexpr bool is_assigned(int pix_fmt)
{
    return static_cast<unsigned>(pix_fmt) < EK_PIX_FMT_COUNT && ek_pix_fmt_descriptors[pix_fmt].name;
}

EKPixelFormat find_by_name(const char *name)
{
    for (int i = 0; i < EK_PIX_FMT_COUNT; i++) {
        const char *candidate = ek_pix_fmt_descriptors[i].name;
        if (candidate && std::strcmp(candidate, name) == 0)
            return static_cast<EKPixelFormat>(i);
    }
    return EK_PIX_FMT_NONE;
}

// The actual values of a component word.
struct Component {
    int plane;
    int step;
    int offset;  // offset_p1 - 1: may be -1 for big-endian high bytes
    int shift;
    int depth;
};

Component unpack(const EKComponentDescriptor &word)
{
    return {static_cast<int>(word.plane), static_cast<int>(word.step_m1) + 1,
            static_cast<int>(word.offset_p1) - 1, static_cast<int>(word.shift),
            static_cast<int>(word.depth_m1) + 1};
}

// Shifts a byte so that a field whose lowest bit is s lands at bit 0 (or, for
// s < 0, a field that runs past the byte keeps the bits the byte has).
constexpr unsigned shift_down(unsigned byte, int s)
{
    return s >= 0 ? byte >> s : byte << -s;
}

constexpr unsigned shift_up(unsigned value, int s)
{
    return s >= 0 ? value << s : value >> -s;
}

template <bool BigEndian>
uint16_t load16(const uint8_t *p)
{
    return BigEndian ? ek::load_be16(p) : ek::load_le16(p);
}

template <bool BigEndian>
void store16(uint8_t *p, uint16_t value)
{
    if (BigEndian)
        ek::store_be16(p, value);
    else
        ek::store_le16(p, value);
}

// The loops for one shape of component: a byte, or a 16-bit word in either
// byte order, every step bytes from p on. Steps of 1, 2, 4 and 8 are
// compiled for their step, so that the compiler can vectorise them; the
// others (3, 6: packed 24- and 48-bit pixels) run as plain loops, which
// beat the shuffles a vectorised loop would need for them.
//
// A shift is below 8 (three bits of the component word) and every value
// fits 16 bits; written so, the arithmetic stays in 16-bit lanes.
template <int Step>
void read_bytes(uint16_t *dst, const uint8_t *p, int w, int step, int shift, uint16_t mask)
{
    if constexpr (Step != 0)
        step = Step;
    shift &= 7;
    for (int i = 0; i < w; i++)
        dst[i] = static_cast<uint16_t>(static_cast<uint8_t>(p[i * step] >> shift) & mask);
}

template <int Step, bool BigEndian>
void read_words(uint16_t *dst, const uint8_t *p, int w, int step, int shift, uint16_t mask)
{
    if constexpr (Step != 0)
        step = Step;
    shift &= 7;
    for (int i = 0; i < w; i++) {
        const auto unit = static_cast<uint16_t>(load16<BigEndian>(p + i * step));
        dst[i] = static_cast<uint16_t>(static_cast<uint16_t>(unit >> shift) & mask);
    }
}

template <int Step>
void write_bytes(const uint16_t *src, uint8_t *p, int w, int step, int shift)
{
    if constexpr (Step != 0)
        step = Step;
    shift &= 7;
    for (int i = 0; i < w; i++)
        p[i * step] = static_cast<uint8_t>(p[i * step] | static_cast<uint8_t>(src[i] << shift));
}

template <int Step, bool BigEndian>
void write_words(const uint16_t *src, uint8_t *p, int w, int step, int shift)
{
    if constexpr (Step != 0)
        step = Step;
    shift &= 7;
    for (int i = 0; i < w; i++) {
        const uint16_t unit = load16<BigEndian>(p + i * step);
        store16<BigEndian>(p + i * step, static_cast<uint16_t>(unit | static_cast<uint16_t>(src[i] << shift)));
    }
}

using LineReader = void (*)(uint16_t *, const uint8_t *, int, int, int, uint16_t);
using LineWriter = void (*)(const uint16_t *, uint8_t *, int, int, int);

// Indexed by step - 1 (steps are 1 to 8); 0 selects the plain loop.
constexpr int compiled_step(int step)
{
    return step == 1 || step == 2 || step == 4 || step == 8 ? step : 0;
}
template <size_t... I>
constexpr std::array<LineReader, 8> byte_readers(std::index_sequence<I...>)
{
    return {read_bytes<compiled_step(I + 1)>...};
}
template <bool BigEndian, size_t... I>
constexpr std::array<LineReader, 8> word_readers(std::index_sequence<I...>)
{
    return {read_words<compiled_step(I + 1), BigEndian>...};
}
template <size_t... I>
constexpr std::array<LineWriter, 8> byte_writers(std::index_sequence<I...>)
{
    return {write_bytes<compiled_step(I + 1)>...};
}
template <bool BigEndian, size_t... I>
constexpr std::array<LineWriter, 8> word_writers(std::index_sequence<I...>)
{
    return {write_words<compiled_step(I + 1), BigEndian>...};
}

constexpr auto steps = std::make_index_sequence<8>{};
// [0] bytes, [1] little-endian words, [2] big-endian words.
constexpr std::array<LineReader, 8> readers[3] = {byte_readers(steps), word_readers<false>(steps),
                                                  word_readers<true>(steps)};
constexpr std::array<LineWriter, 8> writers[3] = {byte_writers(steps), word_writers<false>(steps),
                                                  word_writers<true>(steps)};

// Packed luma that its word cannot place: in a packed format whose chroma
// pair covers 2^chroma_shift_w pixels, the luma samples fill the bytes of
// that group which the chroma samples leave free. Where the luma step tiles
// the group (yuyv422: Y U Y V) that is what the step says; uyyvyy411
// (U Y Y V Y Y) gives step 4 for luma samples at bytes 1, 2, 4 and 5 of each
// six, an average the descriptor keeps but the line functions cannot walk.
struct LumaGroup {
    int pixels_log2;
    int bytes;
    uint8_t positions[8];
};

bool grouped_luma(const EKPixFmtDescriptor *desc, int c, LumaGroup *group)
{
    if (c != 0 || (desc->flags & (PLANAR | BITSTREAM | RGB | PAL)) || desc->nb_components < 3 ||
        desc->chroma_shift_w == 0 || desc->chroma_shift_w > 3)
        return false;
    const Component luma = unpack(desc->comp[0]), u = unpack(desc->comp[1]), v = unpack(desc->comp[2]);
    const int pixels = 1 << desc->chroma_shift_w;
    if (luma.plane != u.plane || u.plane != v.plane || u.step != v.step || luma.step * pixels == u.step ||
        luma.shift + luma.depth > 8)
        return false;
    int n = 0;
    for (int byte = 0; byte < u.step; byte++) {
        if (byte == u.offset || byte == v.offset)
            continue;
        if (n == pixels)
            return false;
        group->positions[n++] = static_cast<uint8_t>(byte);
    }
    if (n != pixels)
        return false;
    group->pixels_log2 = desc->chroma_shift_w;
    group->bytes = u.step;
    return true;
}

// Calls per_pixel(p, s) for the unit at p of each of the w samples from x on;
// the sample's lowest bit is bit s of the byte at p.
template <typename Byte, typename PerPixel>
void walk_bits(Byte *line, const Component &comp, int x, int w, PerPixel per_pixel)
{
    // The first pixel sits in the most significant bits of each byte.
    const int64_t skip = int64_t{x} * comp.step + comp.offset;
    for (int i = 0; i < w; i++) {
        const int64_t bit = skip + int64_t{i} * comp.step;
        per_pixel(line + (bit >> 3), 8 - comp.depth - static_cast<int>(bit & 7));
    }
}

template <typename Byte, typename PerPixel>
void walk_group(Byte *line, const LumaGroup &group, int x, int w, PerPixel per_pixel)
{
    const int in_group = (1 << group.pixels_log2) - 1;
    for (int i = 0; i < w; i++) {
        const int64_t pixel = int64_t{x} + i;
        per_pixel(line + (pixel >> group.pixels_log2) * group.bytes + group.positions[pixel & in_group]);
    }
}

template <typename Byte>
Byte *line_of(Byte *const data[4], const int linesize[4], const Component &comp, int y)
{
    return data[comp.plane] + static_cast<ptrdiff_t>(y) * linesize[comp.plane];
}

// The offset of the first unit of a byte-aligned component from its line,
// and the kind of its units: the index into readers and writers.
struct Units {
    int64_t first;
    int kind;  // 0 bytes, 1 little-endian words, 2 big-endian words
};

Units units_of(const EKPixFmtDescriptor *desc, const Component &comp, int x)
{
    const bool big_endian = desc->flags & BE;
    const bool byte_unit = comp.shift + comp.depth <= 8;
    // A byte of a big-endian word is its second byte.
    return {int64_t{x} * comp.step + comp.offset + (byte_unit && big_endian ? 1 : 0),
            byte_unit ? 0 : big_endian ? 2 : 1};
}

// Spans shorter than this run inline, where the call through the table
// would cost more than it saves.
constexpr int short_span = 16;

// The loop for a regular component, chosen once per call.
void read_regular(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                  const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    const Component comp = unpack(desc->comp[c]);
    const Units units = units_of(desc, comp, x);
    const uint8_t *first = line_of(data, linesize, comp, y) + units.first;
    const auto mask = static_cast<uint16_t>((1u << comp.depth) - 1);
    if (w < short_span) {
        if (units.kind == 0)
            read_bytes<0>(dst, first, w, comp.step, comp.shift, mask);
        else if (units.kind == 1)
            read_words<0, false>(dst, first, w, comp.step, comp.shift, mask);
        else
            read_words<0, true>(dst, first, w, comp.step, comp.shift, mask);
        return;
    }
    readers[units.kind][comp.step - 1](dst, first, w, comp.step, comp.shift, mask);
}

void write_regular(const uint16_t *src, uint8_t *const data[4], const int linesize[4],
                   const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    const Component comp = unpack(desc->comp[c]);
    const Units units = units_of(desc, comp, x);
    uint8_t *first = line_of(data, linesize, comp, y) + units.first;
    if (w < short_span) {
        if (units.kind == 0)
            write_bytes<0>(src, first, w, comp.step, comp.shift);
        else if (units.kind == 1)
            write_words<0, false>(src, first, w, comp.step, comp.shift);
        else
            write_words<0, true>(src, first, w, comp.step, comp.shift);
        return;
    }
    writers[units.kind][comp.step - 1](src, first, w, comp.step, comp.shift);
}

// Bitstream components and grouped luma, the shapes the table of loops does
// not cover. A quick test sends only candidates further; they are handled
// out of line, so that the common path saves no registers for them.
bool maybe_irregular(const EKPixFmtDescriptor *desc, int c)
{
    return (desc->flags & BITSTREAM) ||
           (c == 0 && !(desc->flags & (PLANAR | RGB | PAL)) && desc->chroma_shift_w != 0);
}

[[gnu::noinline]] void read_candidate(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                                      const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    const Component comp = unpack(desc->comp[c]);
    const uint8_t *line = line_of(data, linesize, comp, y);
    const unsigned mask = (1u << comp.depth) - 1;
    LumaGroup group;
    if (desc->flags & BITSTREAM)
        walk_bits(line, comp, x, w,
                  [&](const uint8_t *p, int s) { *dst++ = static_cast<uint16_t>(shift_down(*p, s) & mask); });
    else if (grouped_luma(desc, c, &group))
        walk_group(line, group, x, w,
                   [&](const uint8_t *p) { *dst++ = static_cast<uint16_t>((*p >> comp.shift) & mask); });
    else
        read_regular(dst, data, linesize, desc, c, x, y, w);
}

[[gnu::noinline]] void write_candidate(const uint16_t *src, uint8_t *const data[4], const int linesize[4],
                                       const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    const Component comp = unpack(desc->comp[c]);
    uint8_t *line = line_of(data, linesize, comp, y);
    LumaGroup group;
    if (desc->flags & BITSTREAM)
        walk_bits(line, comp, x, w, [&](uint8_t *p, int s) { *p = static_cast<uint8_t>(*p | shift_up(*src++, s)); });
    else if (grouped_luma(desc, c, &group))
        walk_group(line, group, x, w,
                   [&](uint8_t *p) { *p = static_cast<uint8_t>(*p | (unsigned{*src++} << comp.shift)); });
    else
        write_regular(src, data, linesize, desc, c, x, y, w);
}

void read_component(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                    const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    if (maybe_irregular(desc, c))
        read_candidate(dst, data, linesize, desc, c, x, y, w);
    else
        read_regular(dst, data, linesize, desc, c, x, y, w);
}

[[gnu::noinline]] void read_through_palette(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                                            const EKPixFmtDescriptor *desc, int c, int x, int y, int w)
{
    // A paletted format describes its index as component 0 only; c then
    // selects bits 8c to 8c + 7 of the palette entry, a 32-bit word in host
    // order (0xAARRGGBB: 0 is blue on every host).
    read_component(dst, data, linesize, desc, desc->flags & PAL ? 0 : c, x, y, w);
    const uint8_t *palette = data[1] + (std::endian::native == std::endian::little ? c : 3 - c);
    for (int i = 0; i < w; i++)
        dst[i] = palette[4 * dst[i]];
}

}  // namespace

extern "C" {

EK_API const char *ek_get_pix_fmt_name(EKPixelFormat pix_fmt)
{
    return static_cast<unsigned>(pix_fmt) < EK_PIX_FMT_COUNT ? ek_pix_fmt_descriptors[pix_fmt].name : nullptr;
}

EK_API EKPixelFormat ek_get_pix_fmt(const char *name)
{
    if (!name)
        return EK_PIX_FMT_NONE;
    // The 32-bit native-order names, on this little-endian target.
    if (std::strcmp(name, "rgb32") == 0)
        name = "bgra";
    else if (std::strcmp(name, "bgr32") == 0)
        name = "rgba";
    const EKPixelFormat found = find_by_name(name);
    if (found != EK_PIX_FMT_NONE)
        return found;
    char native[32];
    std::snprintf(native, sizeof(native), "%s%s", name, "le");
    return find_by_name(native);
}

EK_API int ek_get_bits_per_pixel(const EKPixFmtDescriptor *pixdesc)
{
    // Components 1 and 2 are subsampled by 2^log2_pixels pixels; scaling the
    // others up keeps the division exact until the end.
    const int log2_pixels = pixdesc->chroma_shift_w + pixdesc->chroma_shift_h;
    int bits = 0;
    for (int c = 0; c < pixdesc->nb_components && c < 4; c++) {
        const int depth = pixdesc->comp[c].depth_m1 + 1;
        bits += (c == 1 || c == 2) ? depth : depth << log2_pixels;
    }
    return bits >> log2_pixels;
}

EK_API char *ek_get_pix_fmt_string(char *buf, int buf_size, EKPixelFormat pix_fmt)
{
    if (buf_size <= 0)
        return buf;
    const size_t size = static_cast<size_t>(buf_size);
    if (pix_fmt < 0) {
        std::snprintf(buf, size, "name nb_components nb_bits");
    } else if (is_assigned(pix_fmt)) {
        const EKPixFmtDescriptor &desc = ek_pix_fmt_descriptors[pix_fmt];
        std::snprintf(buf, size, "%-11s %7d %10d", desc.name, desc.nb_components, ek_get_bits_per_pixel(&desc));
    } else {
        buf[0] = '\0';
    }
    return buf;
}

EK_API void ek_read_image_line(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                               const EKPixFmtDescriptor *desc, int x, int y, int c, int w,
                               int read_pal_component)
{
    if (w <= 0)
        return;
    if (read_pal_component)
        read_through_palette(dst, data, linesize, desc, c, x, y, w);
    else
        read_component(dst, data, linesize, desc, c, x, y, w);
}

EK_API void ek_write_image_line(const uint16_t *src, uint8_t *const data[4], const int linesize[4],
                                const EKPixFmtDescriptor *desc, int x, int y, int c, int w)
{
    if (w <= 0)
        return;
    if (maybe_irregular(desc, c))
        write_candidate(src, data, linesize, desc, c, x, y, w);
    else
        write_regular(src, data, linesize, desc, c, x, y, w);
}

}  // extern "C"
