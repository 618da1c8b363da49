/**
 * @file
 * Audio sample formats and buffers.
 *
 * Five sample types, each packed (channels interleaved in one line) or planar
 * (one line per channel, the lines back to back in one block). Values outside
 * 0..9, negative ones included, are unknown formats.
 */
#ifndef EKUTIL_SAMPLE_FMT_H
#define EKUTIL_SAMPLE_FMT_H

#include <stdint.h>
#include "attributes.h"

/** A sample format. In C++ the type is fixed to int, so every value a C
 * caller may pass (any int) is a valid value of the enumeration there too. */
#ifdef __cplusplus
typedef enum EKSampleFormat : int {
#else
typedef enum EKSampleFormat {
#endif
    EK_SAMPLE_FMT_NONE = -1,
    EK_SAMPLE_FMT_U8 = 0,   /**< unsigned 8-bit */
    EK_SAMPLE_FMT_S16 = 1,  /**< signed 16-bit */
    EK_SAMPLE_FMT_S32 = 2,  /**< signed 32-bit */
    EK_SAMPLE_FMT_FLT = 3,  /**< 32-bit float */
    EK_SAMPLE_FMT_DBL = 4,  /**< 64-bit float */
    EK_SAMPLE_FMT_U8P = 5,  /**< unsigned 8-bit, planar */
    EK_SAMPLE_FMT_S16P = 6, /**< signed 16-bit, planar */
    EK_SAMPLE_FMT_S32P = 7, /**< signed 32-bit, planar */
    EK_SAMPLE_FMT_FLTP = 8, /**< 32-bit float, planar */
    EK_SAMPLE_FMT_DBLP = 9, /**< 64-bit float, planar */
    EK_SAMPLE_FMT_COUNT = 10
} EKSampleFormat;

EK_BEGIN_DECLS

/** The format's name ("u8", "s16p", ...), or null for an unknown format. */
EK_API const char *ek_get_sample_fmt_name(EKSampleFormat sample_fmt);

/** The format called name (case-sensitive), or EK_SAMPLE_FMT_NONE. */
EK_API EKSampleFormat ek_get_sample_fmt(const char *name);

/** sample_fmt when its planar flag equals planar, else the same sample type
 * with the other layout (so any planar other than 0 or 1 gives the
 * counterpart); EK_SAMPLE_FMT_NONE for an unknown format. */
EK_API EKSampleFormat ek_get_alt_sample_fmt(EKSampleFormat sample_fmt, int planar);

/** Writes the header "name   depth" for a negative sample_fmt, or the name and
 * bits as "%-6s   %2d " for a known one, into buf (capacity buf_size); leaves
 * buf untouched for a value above 9. Returns buf. */
EK_API char *ek_get_sample_fmt_string(char *buf, int buf_size, EKSampleFormat sample_fmt);

/** Bytes per sample, or 0 for an unknown format. */
EK_API int ek_get_bytes_per_sample(EKSampleFormat sample_fmt);
/** Bits per sample, or 0 for an unknown format. */
EK_API int ek_get_bits_per_sample_fmt(EKSampleFormat sample_fmt);
/** 1 for planar formats, 0 for packed and unknown ones. */
EK_API int ek_sample_fmt_is_planar(EKSampleFormat sample_fmt);

/**
 * The size of a buffer for nb_samples samples of nb_channels channels with
 * lines rounded up to a multiple of align (a power of two; 1 for none). The
 * line size goes to *linesize when linesize is not null. EKERROR(EINVAL) for
 * an unknown format, counts below 1, a bad align, or a size above 2147483647.
 */
EK_API int ek_samples_get_buffer_size(int *linesize, int nb_channels, int nb_samples, EKSampleFormat sample_fmt,
                                      int align);

/** Points audio_data[0] at buf and, for planar formats, audio_data[1] to
 * audio_data[nb_channels - 1] at the following lines; stores the line size
 * in *linesize (when not null). Returns 0 or the error of ek_samples_get_buffer_size();
 * EKERROR(EINVAL) for a null audio_data. */
EK_API int ek_samples_fill_arrays(uint8_t **audio_data, int *linesize, uint8_t *buf, int nb_channels,
                                  int nb_samples, EKSampleFormat sample_fmt, int align);

/** Allocates a zero-filled buffer as laid out by ek_samples_fill_arrays() and
 * fills audio_data and *linesize. Returns 0, EKERROR(EINVAL) (also for a
 * null audio_data) or EKERROR(ENOMEM); the block is audio_data[0], released
 * with ek_free(). */
EK_API int ek_samples_alloc(uint8_t **audio_data, int *linesize, int nb_channels, int nb_samples,
                            EKSampleFormat sample_fmt, int align);

EK_END_DECLS

#endif /* EKUTIL_SAMPLE_FMT_H */
