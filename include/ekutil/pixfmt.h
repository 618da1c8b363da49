/**
 * @file
 * Pixel formats.
 *
 * EKPixelFormat is the index of a format's descriptor in the exported table
 * ek_pix_fmt_descriptors. The descriptors say, for every format, how many
 * components it has, how its chroma planes are subsampled and where each
 * component lives; all image arithmetic of the library is driven by them.
 * Multi-byte samples are little-endian unless a format carries
 * EK_PIX_FMT_FLAG_BE; the endian-neutral names accepted by ek_get_pix_fmt()
 * resolve to the little-endian formats. Both hold on every host, big-endian
 * ones included, so a name means the same bytes everywhere.
 */
#ifndef EKUTIL_PIXFMT_H
#define EKUTIL_PIXFMT_H

#include <stdint.h>
#include "attributes.h"

/** A pixel format: the index of its descriptor in ek_pix_fmt_descriptors,
 * or EK_PIX_FMT_NONE. In C++ the type is fixed to int, so every value a C
 * caller may pass (any int) is a valid value of the enumeration there too. */
#ifdef __cplusplus
typedef enum EKPixelFormat : int {
#else
typedef enum EKPixelFormat {
#endif
    EK_PIX_FMT_NONE = -1,
    EK_PIX_FMT_YUV420P = 0,
    EK_PIX_FMT_YUYV422 = 1,
    EK_PIX_FMT_RGB24 = 2,
    EK_PIX_FMT_BGR24 = 3,
    EK_PIX_FMT_YUV422P = 4,
    EK_PIX_FMT_YUV444P = 5,
    EK_PIX_FMT_YUV410P = 6,
    EK_PIX_FMT_YUV411P = 7,
    EK_PIX_FMT_GRAY = 8,
    EK_PIX_FMT_MONOW = 9,
    EK_PIX_FMT_MONOB = 10,
    EK_PIX_FMT_PAL8 = 11,
    EK_PIX_FMT_YUVJ420P = 12,
    EK_PIX_FMT_YUVJ422P = 13,
    EK_PIX_FMT_YUVJ444P = 14,
    EK_PIX_FMT_XVMCMC = 15,
    EK_PIX_FMT_XVMCIDCT = 16,
    EK_PIX_FMT_UYVY422 = 17,
    EK_PIX_FMT_UYYVYY411 = 18,
    EK_PIX_FMT_BGR8 = 19,
    EK_PIX_FMT_BGR4 = 20,
    EK_PIX_FMT_BGR4_BYTE = 21,
    EK_PIX_FMT_RGB8 = 22,
    EK_PIX_FMT_RGB4 = 23,
    EK_PIX_FMT_RGB4_BYTE = 24,
    EK_PIX_FMT_NV12 = 25,
    EK_PIX_FMT_NV21 = 26,
    EK_PIX_FMT_ARGB = 27,
    EK_PIX_FMT_RGBA = 28,
    EK_PIX_FMT_ABGR = 29,
    EK_PIX_FMT_BGRA = 30,
    EK_PIX_FMT_GRAY16BE = 31,
    EK_PIX_FMT_GRAY16LE = 32,
    EK_PIX_FMT_YUV440P = 33,
    EK_PIX_FMT_YUVJ440P = 34,
    EK_PIX_FMT_YUVA420P = 35,
    EK_PIX_FMT_VDPAU_H264 = 36,
    EK_PIX_FMT_VDPAU_MPEG1 = 37,
    EK_PIX_FMT_VDPAU_MPEG2 = 38,
    EK_PIX_FMT_VDPAU_WMV3 = 39,
    EK_PIX_FMT_VDPAU_VC1 = 40,
    EK_PIX_FMT_RGB48BE = 41,
    EK_PIX_FMT_RGB48LE = 42,
    EK_PIX_FMT_RGB565BE = 43,
    EK_PIX_FMT_RGB565LE = 44,
    EK_PIX_FMT_RGB555BE = 45,
    EK_PIX_FMT_RGB555LE = 46,
    EK_PIX_FMT_BGR565BE = 47,
    EK_PIX_FMT_BGR565LE = 48,
    EK_PIX_FMT_BGR555BE = 49,
    EK_PIX_FMT_BGR555LE = 50,
    EK_PIX_FMT_VAAPI_MOCO = 51,
    EK_PIX_FMT_VAAPI_IDCT = 52,
    EK_PIX_FMT_VAAPI_VLD = 53,
    EK_PIX_FMT_YUV420P16LE = 54,
    EK_PIX_FMT_YUV420P16BE = 55,
    EK_PIX_FMT_YUV422P16LE = 56,
    EK_PIX_FMT_YUV422P16BE = 57,
    EK_PIX_FMT_YUV444P16LE = 58,
    EK_PIX_FMT_YUV444P16BE = 59,
    EK_PIX_FMT_VDPAU_MPEG4 = 60,
    EK_PIX_FMT_DXVA2_VLD = 61,
    EK_PIX_FMT_RGB444LE = 62,
    EK_PIX_FMT_RGB444BE = 63,
    EK_PIX_FMT_BGR444LE = 64,
    EK_PIX_FMT_BGR444BE = 65,
    EK_PIX_FMT_GRAY8A = 66,
    EK_PIX_FMT_BGR48BE = 67,
    EK_PIX_FMT_BGR48LE = 68,
    EK_PIX_FMT_YUV420P9BE = 69,
    EK_PIX_FMT_YUV420P9LE = 70,
    EK_PIX_FMT_YUV420P10BE = 71,
    EK_PIX_FMT_YUV420P10LE = 72,
    EK_PIX_FMT_YUV422P10BE = 73,
    EK_PIX_FMT_YUV422P10LE = 74,
    EK_PIX_FMT_YUV444P9BE = 75,
    EK_PIX_FMT_YUV444P9LE = 76,
    EK_PIX_FMT_YUV444P10BE = 77,
    EK_PIX_FMT_YUV444P10LE = 78,
    EK_PIX_FMT_YUV422P9BE = 79,
    EK_PIX_FMT_YUV422P9LE = 80,
    EK_PIX_FMT_VDA_VLD = 81,
    EK_PIX_FMT_GBRP = 82,
    EK_PIX_FMT_GBRP9BE = 83,
    EK_PIX_FMT_GBRP9LE = 84,
    EK_PIX_FMT_GBRP10BE = 85,
    EK_PIX_FMT_GBRP10LE = 86,
    EK_PIX_FMT_GBRP16BE = 87,
    EK_PIX_FMT_GBRP16LE = 88,
    /* Values 89 to 290 are unassigned: their descriptors are all zero. */
    EK_PIX_FMT_RGBA64BE = 291,
    EK_PIX_FMT_RGBA64LE = 292,
    EK_PIX_FMT_BGRA64BE = 293,
    EK_PIX_FMT_BGRA64LE = 294,
    EK_PIX_FMT_0RGB = 295,
    EK_PIX_FMT_RGB0 = 296,
    EK_PIX_FMT_0BGR = 297,
    EK_PIX_FMT_BGR0 = 298,
    EK_PIX_FMT_YUVA444P = 299,
    EK_PIX_FMT_COUNT = 300
} EKPixelFormat;

/** Samples wider than 8 bits are stored big-endian. */
#define EK_PIX_FMT_FLAG_BE        1
/** Plane 0 holds 8-bit indices into a 256-entry palette held in plane 1. */
#define EK_PIX_FMT_FLAG_PAL       2
/** All components share one bitstream: steps and offsets count bits and the
 * first pixel sits in the most significant bits. */
#define EK_PIX_FMT_FLAG_BITSTREAM 4
/** An opaque hardware surface: no pixel data in memory to describe. */
#define EK_PIX_FMT_FLAG_HWACCEL   8
/** The components are spread over more than one plane. */
#define EK_PIX_FMT_FLAG_PLANAR    16
/** The components are red, green, blue (and alpha), not luma and chroma. */
#define EK_PIX_FMT_FLAG_RGB       32
/** An 8-bit packed format whose buffers also carry a fixed palette in plane 1. */
#define EK_PIX_FMT_FLAG_PSEUDOPAL 64

/** @cond */
#if defined(__GNUC__) || defined(__clang__)
/* ISO C has only int bit-fields; 16-bit ones are an extension. */
#  define EK_COMPONENT_FIELD __extension__ uint16_t
#else
#  define EK_COMPONENT_FIELD uint16_t
#endif
/** @endcond */
/**
 * One component: a 16-bit word of bit fields, packed from the least
 * significant bit: plane in bits 0-1, step_m1 in 2-4, offset_p1 in 5-7,
 * shift in 8-10, depth_m1 in 11-14, bit 15 zero. Steps and offsets count
 * bytes, or bits for EK_PIX_FMT_FLAG_BITSTREAM formats.
 *
 * The fields are 16-bit, so every compiler of a target gives the word one
 * layout (MinGW's -mms-bitfields would give int fields a 32-bit unit);
 * compilers for big-endian targets allocate bit-fields from the most
 * significant bit, so there they are declared in the opposite order.
 */
typedef struct EKComponentDescriptor {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    EK_COMPONENT_FIELD : 1;
    EK_COMPONENT_FIELD depth_m1 : 4;
    EK_COMPONENT_FIELD shift : 3;
    EK_COMPONENT_FIELD offset_p1 : 3;
    EK_COMPONENT_FIELD step_m1 : 3;
    EK_COMPONENT_FIELD plane : 2;
#else
    /** Index (0-3) of the plane holding the component. */
    EK_COMPONENT_FIELD plane : 2;
    /** Distance between horizontally adjacent samples, minus 1. */
    EK_COMPONENT_FIELD step_m1 : 3;
    /** Position of the first sample in the line, plus 1. */
    EK_COMPONENT_FIELD offset_p1 : 3;
    /** Least significant bits to drop from the 8- or 16-bit unit read. */
    EK_COMPONENT_FIELD shift : 3;
    /** Bit depth minus 1. */
    EK_COMPONENT_FIELD depth_m1 : 4;
#endif
} EKComponentDescriptor;
/** @cond */
#undef EK_COMPONENT_FIELD
/** @endcond */

/** The description of one pixel format. */
typedef struct EKPixFmtDescriptor {
    /** The format's name; null for unassigned values. */
    const char *name;
    /** 0 for hardware surfaces, else 1 to 4. */
    uint8_t nb_components;
    /** log2 of the horizontal subsampling of components 1 and 2: a chroma
     * plane is ceil(width / 2^chroma_shift_w) samples wide. */
    uint8_t chroma_shift_w;
    /** log2 of their vertical subsampling: a chroma plane has
     * ceil(height / 2^chroma_shift_h) lines. */
    uint8_t chroma_shift_h;
    /** EK_PIX_FMT_FLAG_* bits. */
    uint8_t flags;
    /** One word per component, in component order: luma, chroma, chroma, alpha
     * for luma/chroma formats; the letters of the name (padding "0" not
     * counted) for RGB formats. Words beyond nb_components are zero, except
     * that rgb0 and bgr0 describe their padding byte in the fourth. */
    EKComponentDescriptor comp[4];
} EKPixFmtDescriptor;

EK_BEGIN_DECLS

/** The descriptor of every format, indexed by EKPixelFormat. */
EK_API extern const EKPixFmtDescriptor ek_pix_fmt_descriptors[EK_PIX_FMT_COUNT];

/** The format's name, or null for a value that names no format. */
EK_API const char *ek_get_pix_fmt_name(EKPixelFormat pix_fmt);

/** The format called name (case-sensitive). "rgb32" and "bgr32" (0xAARRGGBB
 * and 0xAABBGGRR words stored little-endian) are bgra and rgba; a name not
 * found as given is tried again with "le" appended, so "gray16" finds
 * gray16le. Both on every host, whatever its own byte order. EK_PIX_FMT_NONE
 * when nothing matches or name is null. */
EK_API EKPixelFormat ek_get_pix_fmt(const char *name);

/** Average bits per pixel over all components, chroma subsampling included. */
EK_API int ek_get_bits_per_pixel(const EKPixFmtDescriptor *pixdesc);

/** Writes into buf (capacity buf_size) the header "name nb_components nb_bits"
 * for a negative pix_fmt, else the format's name, component count and bits
 * per pixel as "%-11s %7d %10d". A value >= 0 that names no format gives an
 * empty text. Returns buf. */
EK_API char *ek_get_pix_fmt_string(char *buf, int buf_size, EKPixelFormat pix_fmt);

/**
 * Reads w values of component c starting at pixel (x, y) into dst. With
 * read_pal_component set, each value is replaced by byte c of its 4-byte
 * palette entry in data[1] (in memory order: with entries 0xAARRGGBB stored
 * little-endian, c = 0 is blue; a palette of host-order words on a
 * big-endian host gives alpha for 0); for EK_PIX_FMT_FLAG_PAL formats the index is
 * always read through component 0. The luma of uyyvyy411 is addressed where
 * it lies, at bytes 1, 2, 4 and 5 of each six-byte group of four pixels (its
 * component word keeps step 4, the average distance).
 *
 * Nothing is checked: desc must not be a hardware format, c must be below
 * nb_components, the span must lie inside the image and, with
 * read_pal_component, data[1] must hold a palette.
 */
EK_API void ek_read_image_line(uint16_t *dst, const uint8_t *const data[4], const int linesize[4],
                               const EKPixFmtDescriptor *desc, int x, int y, int c, int w,
                               int read_pal_component);

/** Merges w values of component c into the image from pixel (x, y) on. Values
 * are OR-ed in unmasked: clear the destination first and keep each value
 * within the component's depth. Addresses and checks as ek_read_image_line(). */
EK_API void ek_write_image_line(const uint16_t *src, uint8_t *const data[4], const int linesize[4],
                                const EKPixFmtDescriptor *desc, int x, int y, int c, int w);

EK_END_DECLS

#endif /* EKUTIL_PIXFMT_H */
