/**
 * @file
 * Image planes and buffers.
 *
 * An image is up to four planes, described by two caller-held arrays: plane
 * pointers and line sizes (bytes from one line to the next). Planes a format
 * does not use have a null pointer and line size 0. Paletted and
 * pseudo-paletted formats keep their pixels in plane 0 and a palette of 256
 * 32-bit entries 0xAARRGGBB (host order, 1024 bytes) in plane 1.
 *
 * Everything here follows the pixel format descriptors; a format value that
 * names no format, or a hardware surface format, gives EKERROR(EINVAL).
 */
#ifndef EKUTIL_IMAGE_H
#define EKUTIL_IMAGE_H

#include <stdint.h>
#include "attributes.h"
#include "pixfmt.h"

EK_BEGIN_DECLS

/** For each plane, the largest step among the four component words naming it
 * (0 when none does), and in max_pixstep_comps (may be null) the first
 * component that reaches it. */
EK_API void ek_image_fill_max_pixsteps(int max_pixsteps[4], int max_pixstep_comps[4],
                                       const EKPixFmtDescriptor *pixdesc);

/** Bytes needed for one line of the given plane (0 to 3) of an image width
 * pixels wide; 0 for a plane the format does not use. EKERROR(EINVAL) for a
 * bad format, plane or negative width, or a size above 2147483647. */
EK_API int ek_image_get_linesize(EKPixelFormat pix_fmt, int width, int plane);

/** Fills the four line sizes for an image width pixels wide. Returns 0 or
 * EKERROR(EINVAL) (also for a null linesizes); on error the entries already
 * computed are kept and the others are 0. */
EK_API int ek_image_fill_linesizes(int linesizes[4], EKPixelFormat pix_fmt, int width);

/**
 * Fills the plane pointers of an image of height lines laid out without gaps
 * from base (the palette, for paletted formats, after plane 0 rounded up to 4
 * bytes). With a null base the pointers hold the offsets of the planes and the
 * call serves to learn the size. Returns the total size in bytes, or
 * EKERROR(EINVAL) for a bad format, a height below 1, a negative line size or
 * a total above 2147483647, or a null data or linesizes; data (when given) is
 * all null then.
 */
EK_API int ek_image_fill_pointers(uint8_t *data[4], EKPixelFormat pix_fmt, int height, uint8_t *base,
                                  const int linesizes[4]);

/** The fixed palette of rgb8, bgr8, rgb4_byte, bgr4_byte (and a gray ramp for
 * gray). EKERROR(EINVAL), with pal untouched, for any other format or a
 * null pal. */
EK_API int ql_set_systematic_pal2(uint32_t pal[256], EKPixelFormat pix_fmt);

/** 0 when a w x h picture is acceptable: both positive as signed values and
 * (w + 128) * (h + 128) below 2^28 - 1. Otherwise logs "Picture size %ux%u is
 * invalid" at EK_LOG_ERROR + log_offset under log_ctx (may be null) and
 * returns EKERROR(EINVAL). */
EK_API int ek_image_check_size(uint32_t w, uint32_t h, int log_offset, void *log_ctx);

/**
 * Allocates a w x h image in one block whose line sizes are multiples of
 * align (a power of two). Pseudo-paletted formats get their fixed palette;
 * the palette of a paletted format is left for the caller. Returns the size
 * of the image in bytes, EKERROR(EINVAL) (also for a null pointers or
 * linesizes) or EKERROR(ENOMEM); the block is pointers[0], released with
 * ek_free()/ek_freep().
 */
EK_API int ek_image_alloc(uint8_t *pointers[4], int linesizes[4], int w, int h, EKPixelFormat pix_fmt,
                          int align);

/** Copies bytewidth bytes of each of height lines; each pointer advances by
 * its own line size, which may be negative. Nothing happens when dst or src
 * is null or bytewidth or height is not positive. */
EK_API void ek_image_copy_plane(uint8_t *dst, int dst_linesize, const uint8_t *src, int src_linesize,
                                int bytewidth, int height);

/** Copies every plane of a width x height image (and the 1024-byte palette of
 * paletted formats). Nothing is copied for hardware formats or values that
 * name no format. The buffers are not checked. */
EK_API void ek_image_copy(uint8_t *const dst_data[4], const int dst_linesizes[4],
                          const uint8_t *const src_data[4], const int src_linesizes[4], EKPixelFormat pix_fmt,
                          int width, int height);

EK_END_DECLS

#endif /* EKUTIL_IMAGE_H */
