// Sample format table, lookups and audio buffer layout.

#include "ekutil/sample_fmt.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/mem.h"
#include "internal/buffer_layout.h"

namespace {

// Describes audio sample formats through one constant table, and computes how a block of samples
// is laid out in memory. The queries reach their row through a checked lookup, so an unknown
// format yields a null pointer, a zero or an error instead of a read outside the table. Sizing,
// pointer filling and allocation share one layout computation, which validates the arguments
// before anything is written or allocated. The table is constant, so no state is kept between
// calls.
struct SampleFormatInfo {
    char name[8];
    int bits;
    int planar;
    EKSampleFormat counterpart;
};

// Rows must stand in the order of the enumeration: a format value is used as the index, and the
// name search returns the index as the format.
constexpr std::array<SampleFormatInfo, EK_SAMPLE_FMT_COUNT> sample_formats{{
    {"u8", 8, 0, EK_SAMPLE_FMT_U8P},
    {"s16", 16, 0, EK_SAMPLE_FMT_S16P},
    {"s32", 32, 0, EK_SAMPLE_FMT_S32P},
    {"flt", 32, 0, EK_SAMPLE_FMT_FLTP},
    {"dbl", 64, 0, EK_SAMPLE_FMT_DBLP},
    {"u8p", 8, 1, EK_SAMPLE_FMT_U8},
    {"s16p", 16, 1, EK_SAMPLE_FMT_S16},
    {"s32p", 32, 1, EK_SAMPLE_FMT_S32},
    {"fltp", 32, 1, EK_SAMPLE_FMT_FLT},
    {"dblp", 64, 1, EK_SAMPLE_FMT_DBL},
}};

const SampleFormatInfo *info_of(EKSampleFormat sample_fmt)
{
    // The cast turns a negative value into a large unsigned one, so a single comparison rejects
    // both ends of the range.
    return static_cast<unsigned>(sample_fmt) < sample_formats.size() ? &sample_formats[sample_fmt] : nullptr;
}

struct BufferLayout {
    int linesize;
    int size;  // or a negative error
};

// Two s16 channels of 10 samples at align 16: interleaved gives one line of 40 bytes padded to 48;
// planar gives 20 bytes padded to 32 per channel, 64 in all.
BufferLayout buffer_layout(int nb_channels, int nb_samples, EKSampleFormat sample_fmt, int align)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    if (!info)
        return {0, EKERROR(EINVAL)};
    const int sample_size = info->bits / 8;
    // Runs before the bounds below, which divide by both align and sample_size.
    if (sample_size == 0 || nb_samples <= 0 || nb_channels <= 0 || !ek::is_power_of_two(align))
        return {0, EKERROR(EINVAL)};
    // Bounds the padded lines too: align - 1 bytes per channel at most.
    if (nb_channels > INT32_MAX / align ||
        int64_t{nb_channels} * nb_samples > (INT32_MAX - align * nb_channels) / sample_size)
        return {0, EKERROR(EINVAL)};
    // The bounds above keep these int products, and the padded total, within INT32_MAX.
    const int samples_per_line = info->planar ? nb_samples : nb_samples * nb_channels;
    const int linesize = ek::align_up(samples_per_line * sample_size, align);
    return {linesize, info->planar ? linesize * nb_channels : linesize};
}

}  // namespace

extern "C" {

// The name points into the static table, so the caller must not free it.
EK_API const char *ek_get_sample_fmt_name(EKSampleFormat sample_fmt)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    return info ? info->name : nullptr;
}

EK_API EKSampleFormat ek_get_sample_fmt(const char *name)
{
    if (!name)
        return EK_SAMPLE_FMT_NONE;
    for (size_t i = 0; i < sample_formats.size(); i++)
        if (std::strcmp(sample_formats[i].name, name) == 0)
            return static_cast<EKSampleFormat>(i);
    return EK_SAMPLE_FMT_NONE;
}

EK_API EKSampleFormat ek_get_alt_sample_fmt(EKSampleFormat sample_fmt, int planar)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    if (!info)
        return EK_SAMPLE_FMT_NONE;
    // planar must be exactly 0 or 1, as it is compared with the stored value.
    return info->planar == planar ? sample_fmt : info->counterpart;
}

EK_API char *ek_get_sample_fmt_string(char *buf, int buf_size, EKSampleFormat sample_fmt)
{
    if (buf_size <= 0)
        return buf;
    // A negative format asks for the heading; one past the table leaves buf untouched.
    if (sample_fmt < 0)
        std::snprintf(buf, static_cast<size_t>(buf_size), "name   depth");
    else if (const SampleFormatInfo *info = info_of(sample_fmt))
        std::snprintf(buf, static_cast<size_t>(buf_size), "%-6s   %2d ", info->name, info->bits);
    return buf;
}

EK_API int ek_get_bytes_per_sample(EKSampleFormat sample_fmt)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    return info ? info->bits / 8 : 0;
}

EK_API int ek_get_bits_per_sample_fmt(EKSampleFormat sample_fmt)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    return info ? info->bits : 0;
}

EK_API int ek_sample_fmt_is_planar(EKSampleFormat sample_fmt)
{
    const SampleFormatInfo *info = info_of(sample_fmt);
    return info ? info->planar : 0;
}

EK_API int ek_samples_get_buffer_size(int *linesize, int nb_channels, int nb_samples, EKSampleFormat sample_fmt,
                                      int align)
{
    const BufferLayout layout = buffer_layout(nb_channels, nb_samples, sample_fmt, align);
    // On error *linesize keeps its old value.
    if (layout.size >= 0 && linesize)
        *linesize = layout.linesize;
    return layout.size;
}

EK_API int ek_samples_fill_arrays(uint8_t **audio_data, int *linesize, uint8_t *buf, int nb_channels,
                                  int nb_samples, EKSampleFormat sample_fmt, int align)
{
    if (!audio_data)
        return EKERROR(EINVAL);
    const BufferLayout layout = buffer_layout(nb_channels, nb_samples, sample_fmt, align);
    if (layout.size < 0)
        return layout.size;
    if (linesize)
        *linesize = layout.linesize;
    // Interleaved data sets only this entry; planar data needs room for nb_channels pointers.
    audio_data[0] = buf;
    if (ek_sample_fmt_is_planar(sample_fmt))
        for (int ch = 1; ch < nb_channels; ch++)
            audio_data[ch] = ek::place_in_buffer(buf, static_cast<size_t>(ch) * static_cast<size_t>(layout.linesize));
    return 0;
}

EK_API int ek_samples_alloc(uint8_t **audio_data, int *linesize, int nb_channels, int nb_samples,
                            EKSampleFormat sample_fmt, int align)
{
    if (!audio_data)
        return EKERROR(EINVAL);
    const BufferLayout layout = buffer_layout(nb_channels, nb_samples, sample_fmt, align);
    if (layout.size < 0)
        return layout.size;
    // One block holds all channels and starts at audio_data[0], the pointer through which the
    // caller later frees it.
    uint8_t *buf = static_cast<uint8_t *>(ek_mallocz(static_cast<uint32_t>(layout.size)));
    if (!buf)
        return EKERROR(ENOMEM);
    const int ret = ek_samples_fill_arrays(audio_data, linesize, buf, nb_channels, nb_samples, sample_fmt, align);
    if (ret < 0) {
        ek_free(buf);
        return ret;
    }
    return 0;
}

}  // extern "C"
