// Image plane arithmetic, allocation, fixed palettes and copies, all driven by
// the pixel format descriptors.

#include "ekutil/image.h"

#include <cstdint>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "internal/buffer_layout.h"
#include "internal/log_context.h"

namespace {

constexpr int64_t int_max = INT32_MAX;
constexpr int palette_bytes = 256 * 4;

constexpr EKClass imgutils_class = ek::log_context_class("IMGUTILS");

// The descriptor of a format that has pixel data in memory, else null.
const EKPixFmtDescriptor *memory_format(EKPixelFormat pix_fmt)
{
    if (static_cast<unsigned>(pix_fmt) >= EK_PIX_FMT_COUNT)
        return nullptr;
    const EKPixFmtDescriptor *desc = &ek_pix_fmt_descriptors[pix_fmt];
    if (!desc->name || (desc->flags & EK_PIX_FMT_FLAG_HWACCEL))
        return nullptr;
    return desc;
}

bool has_palette(const EKPixFmtDescriptor &desc)
{
    return desc.flags & (EK_PIX_FMT_FLAG_PAL | EK_PIX_FMT_FLAG_PSEUDOPAL);
}

bool is_chroma(int index)
{
    return index == 1 || index == 2;
}

// ceil(value / 2^shift) for value >= 0, without overflow.
int64_t shifted_up(int64_t value, int shift)
{
    return (value + (int64_t{1} << shift) - 1) >> shift;
}

void fill_max_pixsteps(int max_pixsteps[4], int max_pixstep_comps[4], const EKPixFmtDescriptor &desc)
{
    for (int i = 0; i < 4; i++) {
        max_pixsteps[i] = 0;
        if (max_pixstep_comps)
            max_pixstep_comps[i] = 0;
    }
    // All four words take part, whatever nb_components says: the padding
    // word of rgb0 widens nothing, and zero words name plane 0 with step 1.
    for (int c = 0; c < 4; c++) {
        const EKComponentDescriptor &comp = desc.comp[c];
        const int step = comp.step_m1 + 1;
        if (step > max_pixsteps[comp.plane]) {
            max_pixsteps[comp.plane] = step;
            if (max_pixstep_comps)
                max_pixstep_comps[comp.plane] = c;
        }
    }
}

// The line size of one plane, given its max pixel step and the component
// that first reached it (which decides the horizontal subsampling).
int plane_linesize(const EKPixFmtDescriptor &desc, int width, int max_step, int max_step_comp)
{
    const int shift = is_chroma(max_step_comp) ? desc.chroma_shift_w : 0;
    const int64_t shifted_w = shifted_up(width, shift);
    if (shifted_w != 0 && max_step > int_max / shifted_w)
        return EKERROR(EINVAL);
    int64_t linesize = max_step * shifted_w;
    if (desc.flags & EK_PIX_FMT_FLAG_BITSTREAM)
        linesize = (linesize + 7) >> 3;
    return static_cast<int>(linesize);
}

// The components of one palette entry of a systematic palette; false for
// formats that have none.
bool systematic_colour(EKPixelFormat pix_fmt, uint32_t i, uint32_t &r, uint32_t &g, uint32_t &b)
{
    switch (pix_fmt) {
    case EK_PIX_FMT_RGB8:
        r = (i >> 5) * 36;
        g = ((i >> 2) & 7) * 36;
        b = (i & 3) * 85;
        return true;
    case EK_PIX_FMT_BGR8:
        b = (i >> 6) * 85;
        g = ((i >> 3) & 7) * 36;
        r = (i & 7) * 36;
        return true;
    case EK_PIX_FMT_RGB4_BYTE:
        r = (i >> 3) * 255;
        g = ((i >> 1) & 3) * 85;
        b = (i & 1) * 255;
        return true;
    case EK_PIX_FMT_BGR4_BYTE:
        b = (i >> 3) * 255;
        g = ((i >> 1) & 3) * 85;
        r = (i & 1) * 255;
        return true;
    case EK_PIX_FMT_GRAY:
        r = g = b = i;
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" {

EK_API void ek_image_fill_max_pixsteps(int max_pixsteps[4], int max_pixstep_comps[4],
                                       const EKPixFmtDescriptor *pixdesc)
{
    fill_max_pixsteps(max_pixsteps, max_pixstep_comps, *pixdesc);
}

EK_API int ek_image_get_linesize(EKPixelFormat pix_fmt, int width, int plane)
{
    const EKPixFmtDescriptor *desc = memory_format(pix_fmt);
    if (!desc || width < 0 || plane < 0 || plane > 3)
        return EKERROR(EINVAL);
    int max_steps[4], max_step_comps[4];
    fill_max_pixsteps(max_steps, max_step_comps, *desc);
    return plane_linesize(*desc, width, max_steps[plane], max_step_comps[plane]);
}

EK_API int ek_image_fill_linesizes(int linesizes[4], EKPixelFormat pix_fmt, int width)
{
    if (!linesizes)
        return EKERROR(EINVAL);
    for (int i = 0; i < 4; i++)
        linesizes[i] = 0;
    const EKPixFmtDescriptor *desc = memory_format(pix_fmt);
    if (!desc || width < 0)
        return EKERROR(EINVAL);
    int max_steps[4], max_step_comps[4];
    fill_max_pixsteps(max_steps, max_step_comps, *desc);
    for (int i = 0; i < 4; i++) {
        const int linesize = plane_linesize(*desc, width, max_steps[i], max_step_comps[i]);
        if (linesize < 0)
            return linesize;
        linesizes[i] = linesize;
    }
    return 0;
}

EK_API int ek_image_fill_pointers(uint8_t *data[4], EKPixelFormat pix_fmt, int height, uint8_t *base,
                                  const int linesizes[4])
{
    if (!data)
        return EKERROR(EINVAL);
    for (int i = 0; i < 4; i++)
        data[i] = nullptr;
    const EKPixFmtDescriptor *desc = memory_format(pix_fmt);
    if (!desc || height <= 0 || !linesizes || linesizes[0] < 0)
        return EKERROR(EINVAL);
    // Keep room for a palette after plane 0 whatever the format.
    if (linesizes[0] > (int_max - palette_bytes) / height)
        return EKERROR(EINVAL);
    int64_t total = int64_t{linesizes[0]} * height;

    uint8_t *planes[4] = {base, nullptr, nullptr, nullptr};
    if (has_palette(*desc)) {
        total = (total + 3) & ~int64_t{3};
        planes[1] = ek::place_in_buffer(base, static_cast<size_t>(total));
        total += palette_bytes;
    } else {
        bool used[4] = {};
        for (const EKComponentDescriptor &comp : desc->comp)
            used[comp.plane] = true;
        for (int i = 1; i < 4 && used[i]; i++) {
            const int64_t lines = shifted_up(height, is_chroma(i) ? desc->chroma_shift_h : 0);
            if (linesizes[i] < 0 || linesizes[i] > int_max / lines)
                return EKERROR(EINVAL);
            const int64_t size = lines * linesizes[i];
            if (total > int_max - size)
                return EKERROR(EINVAL);
            planes[i] = ek::place_in_buffer(base, static_cast<size_t>(total));
            total += size;
        }
    }
    for (int i = 0; i < 4; i++)
        data[i] = planes[i];
    return static_cast<int>(total);
}

EK_API int ql_set_systematic_pal2(uint32_t pal[256], EKPixelFormat pix_fmt)
{
    uint32_t r, g, b;
    if (!pal || !systematic_colour(pix_fmt, 0, r, g, b))
        return EKERROR(EINVAL);
    // The same formula for all 256 indices: beyond the 16 meaningful ones of
    // the 4-bit formats the products spill into the neighbouring fields.
    for (uint32_t i = 0; i < 256; i++) {
        systematic_colour(pix_fmt, i, r, g, b);
        pal[i] = b + (g << 8) + (r << 16) + (255u << 24);
    }
    return 0;
}

EK_API int ek_image_check_size(uint32_t w, uint32_t h, int log_offset, void *log_ctx)
{
    const uint64_t padded_area = uint64_t{w + 128u} * uint64_t{h + 128u};
    if (static_cast<int32_t>(w) > 0 && static_cast<int32_t>(h) > 0 && padded_area < 268435455u)
        return 0;
    ek::LogContext ctx{&imgutils_class, log_offset, log_ctx};
    ek_log(&ctx, EK_LOG_ERROR, "Picture size %ux%u is invalid\n", w, h);
    return EKERROR(EINVAL);
}

EK_API int ek_image_alloc(uint8_t *pointers[4], int linesizes[4], int w, int h, EKPixelFormat pix_fmt,
                          int align)
{
    if (!pointers || !linesizes)
        return EKERROR(EINVAL);
    int ret = ek_image_check_size(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, nullptr);
    if (ret < 0)
        return ret;
    if (!ek::is_power_of_two(align))
        return EKERROR(EINVAL);
    ret = ek_image_fill_linesizes(linesizes, pix_fmt, w);
    if (ret < 0)
        return ret;
    for (int i = 0; i < 4; i++) {
        if (linesizes[i] > INT32_MAX - (align - 1))
            return EKERROR(EINVAL);
        linesizes[i] = ek::align_up(linesizes[i], align);
    }
    const int size = ek_image_fill_pointers(pointers, pix_fmt, h, nullptr, linesizes);
    if (size < 0)
        return size;
    // The slack of align bytes lets callers realign the planes.
    uint8_t *block = static_cast<uint8_t *>(ek_malloc(static_cast<uint32_t>(size) + static_cast<uint32_t>(align)));
    if (!block) {
        for (int i = 0; i < 4; i++)
            pointers[i] = nullptr;
        return EKERROR(ENOMEM);
    }
    ret = ek_image_fill_pointers(pointers, pix_fmt, h, block, linesizes);
    if (ret < 0) {
        ek_free(block);
        return ret;
    }
    // Pseudo-paletted formats get their fixed palette; a pal8 palette is the
    // caller's to fill, so the failure for it is expected.
    if (has_palette(ek_pix_fmt_descriptors[pix_fmt]))
        ql_set_systematic_pal2(reinterpret_cast<uint32_t *>(pointers[1]), pix_fmt);
    return size;
}

EK_API void ek_image_copy_plane(uint8_t *dst, int dst_linesize, const uint8_t *src, int src_linesize,
                                int bytewidth, int height)
{
    if (!dst || !src || bytewidth <= 0 || height <= 0)
        return;
    // Lines that follow each other without padding in both images are one
    // block: a single copy moves them.
    if (dst_linesize == bytewidth && src_linesize == bytewidth) {
        std::memcpy(dst, src, static_cast<size_t>(bytewidth) * static_cast<size_t>(height));
        return;
    }
    // Pointers move only between lines, so a negative line size never takes
    // them outside the image.
    for (;;) {
        std::memcpy(dst, src, static_cast<size_t>(bytewidth));
        if (--height == 0)
            break;
        dst += dst_linesize;
        src += src_linesize;
    }
}

EK_API void ek_image_copy(uint8_t *const dst_data[4], const int dst_linesizes[4],
                          const uint8_t *const src_data[4], const int src_linesizes[4], EKPixelFormat pix_fmt,
                          int width, int height)
{
    const EKPixFmtDescriptor *desc = memory_format(pix_fmt);
    if (!desc)
        return;
    // A height of 0 or less copies no lines (ek_image_copy_plane() checks),
    // but the palette of a paletted image is still copied.
    if (has_palette(*desc)) {
        ek_image_copy_plane(dst_data[0], dst_linesizes[0], src_data[0], src_linesizes[0], width, height);
        if (dst_data[1] && src_data[1])
            std::memmove(dst_data[1], src_data[1], palette_bytes);
        return;
    }
    // A negative width has no line size: nothing is copied.
    if (width < 0)
        return;
    int nb_planes = 0;
    for (int c = 0; c < desc->nb_components; c++)
        if (desc->comp[c].plane + 1 > nb_planes)
            nb_planes = desc->comp[c].plane + 1;
    int max_steps[4], max_step_comps[4];
    fill_max_pixsteps(max_steps, max_step_comps, *desc);
    for (int i = 0; i < nb_planes; i++) {
        const int bytewidth = plane_linesize(*desc, width, max_steps[i], max_step_comps[i]);
        const int lines = is_chroma(i) ? static_cast<int>(shifted_up(height, desc->chroma_shift_h)) : height;
        ek_image_copy_plane(dst_data[i], dst_linesizes[i], src_data[i], src_linesizes[i], bytewidth, lines);
    }
}

}  // extern "C"
