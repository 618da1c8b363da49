/**
 * @file
 * Timecodes: hours:minutes:seconds:frames labels for video frames.
 *
 * An EKTimecode ties a frame rate and a starting frame to labels. The
 * initialisers fill and validate it; the formatters write texts of at most
 * EK_TIMECODE_STR_SIZE bytes, terminator included.
 *
 * Threads: the formatters only read an EKTimecode, so an initialised one may be
 * shared; initialising it needs the caller's own exclusion.
 */
#ifndef EKUTIL_TIMECODE_H
#define EKUTIL_TIMECODE_H

#include <stdint.h>
#include "attributes.h"
#include "rational.h"

/** Drop-frame numbering: labels 0 and 1 of each minute not divisible by ten
 * are skipped (only with fps 30, for 30000/1001). */
#define EK_TIMECODE_DROP_FRAME     1
/** Hours wrap at 24 in text output. */
#define EK_TIMECODE_WRAP_24H       2
/** Negative times are printed with a leading "-". */
#define EK_TIMECODE_ALLOW_NEGATIVE 4

/** The size of the text buffers the formatters write, terminator included. */
#define EK_TIMECODE_STR_SIZE 16

/** A timecode description, held by the caller and filled by the initialisers. */
typedef struct EKTimecode {
    /** The timecode of frame n is that of frame n + start. */
    int32_t start;
    /** EK_TIMECODE_* flags. */
    uint32_t flags;
    /** The frame rate as given. */
    EKRational rate;
    /** The rate rounded to whole frames per second; 0xFFFFFFFF (-1) when a term
     * of the rate is 0. */
    uint32_t fps;
} EKTimecode;

EK_BEGIN_DECLS

/** Fills *tc with frame_start, flags, rate and its fps, then validates: a
 * rate of 0 fps gives EKERROR(EINVAL), drop frame at other than 30 fps
 * EKERROR(EINVAL), a rate other than 24, 25 or 30 fps EKERROR_PATCHWELCOME,
 * each logged at EK_LOG_ERROR on log_ctx (may be null). The record stays
 * filled on failure. A null tc gives EKERROR(EINVAL), unlogged. */
EK_API int ek_timecode_init(EKTimecode *tc, EKRational rate, int flags, int frame_start, void *log_ctx);

/** Fills *tc from a text "hh:mm:ss:ff" ("hh:mm:ss;ff" or any other separator
 * before the frames for drop frame) and validates it as ek_timecode_init().
 * Text that does not parse, or a time whose frame number does not fit 32 bits,
 * gives EKERROR_INVALIDDATA after logging; a null tc EKERROR(EINVAL),
 * unlogged. */
EK_API int ek_timecode_init_from_string(EKTimecode *tc, EKRational rate, const char *str, void *log_ctx);

/** The drop-frame label number of a count of real frames at 30000/1001. */
EK_API int ek_timecode_adjust_ntsc_framenum(int framenum);

/** The SMPTE 12M 32-bit timecode (BCD fields, bit 30 drop frame) of frame
 * framenum; hours wrap at 24. framenum + start must not be negative. A record
 * without a usable rate gives 0 fields. */
EK_API uint32_t ek_timecode_get_smpte_from_framenum(const EKTimecode *tc, int framenum);

/** Writes the timecode of frame framenum as "hh:mm:ss:ff" (";" before the
 * frames for drop frame, "-" in front of negative times with
 * EK_TIMECODE_ALLOW_NEGATIVE) into buf, which holds at least
 * EK_TIMECODE_STR_SIZE bytes. A record without a usable rate (fps 0 or
 * above 2147483647, the -1 of an unusable rate included) gives
 * "--:--:--:--". Returns buf. */
EK_API char *ek_timecode_make_string(const EKTimecode *tc, char *buf, int framenum);

/** Writes a SMPTE 12M 32-bit timecode as "hh:mm:ss:ff" (";" for drop frame
 * unless prevent_df is set); a field whose units digit is above 9 prints
 * "00". Returns buf. */
EK_API char *ek_timecode_make_smpte_tc_string(char *buf, uint32_t tcsmpte, int prevent_df);

/** Writes a 25-bit MPEG timecode (frames 0-5, seconds 6-11, minutes 13-18,
 * hours 19-23, drop frame 24) as "hh:mm:ss:ff". Returns buf. */
EK_API char *ek_timecode_make_mpeg_tc_string(char *buf, uint32_t tc25bit);

EK_END_DECLS

#endif /* EKUTIL_TIMECODE_H */
