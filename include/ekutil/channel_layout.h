/**
 * @file
 * Channel layouts: unsigned 64-bit masks with one bit per loudspeaker
 * position. Text forms list channels in increasing bit order.
 */
#ifndef EKUTIL_CHANNEL_LAYOUT_H
#define EKUTIL_CHANNEL_LAYOUT_H

#include <stdint.h>
#include "attributes.h"

/** @name Channels
 * One bit per loudspeaker position.
 * @{
 */
#define EK_CH_FL  0x00000001ULL /**< front left */
#define EK_CH_FR  0x00000002ULL /**< front right */
#define EK_CH_FC  0x00000004ULL /**< front centre */
#define EK_CH_LFE 0x00000008ULL /**< low-frequency effects */
#define EK_CH_BL  0x00000010ULL /**< back left */
#define EK_CH_BR  0x00000020ULL /**< back right */
#define EK_CH_FLC 0x00000040ULL /**< front left of centre */
#define EK_CH_FRC 0x00000080ULL /**< front right of centre */
#define EK_CH_BC  0x00000100ULL /**< back centre */
#define EK_CH_SL  0x00000200ULL /**< side left */
#define EK_CH_SR  0x00000400ULL /**< side right */
#define EK_CH_TC  0x00000800ULL /**< top centre */
#define EK_CH_TFL 0x00001000ULL /**< top front left */
#define EK_CH_TFC 0x00002000ULL /**< top front centre */
#define EK_CH_TFR 0x00004000ULL /**< top front right */
#define EK_CH_TBL 0x00008000ULL /**< top back left */
#define EK_CH_TBC 0x00010000ULL /**< top back centre */
#define EK_CH_TBR 0x00020000ULL /**< top back right */
/* Bits 18 to 28 have no name. */
#define EK_CH_DL  0x20000000ULL /**< downmix left */
#define EK_CH_DR  0x40000000ULL /**< downmix right */
/** @} */

EK_BEGIN_DECLS

/**
 * Parses a list of terms separated by "+" or "|" and returns the OR of their
 * masks. A term is a named layout ("mono", "stereo", "2.1", "4.0", "quad",
 * "5.0", "5.0(side)", "5.1", "5.1(side)", "7.1", "7.1(wide)", "downmix"), a
 * channel name ("FL", ...), a decimal channel count optionally followed by
 * "c" (the default layout for that count), or a mask in C notation (decimal,
 * 0x hexadecimal, 0 octal). Any invalid term, an empty term or a mask outside
 * 0..2^63-1 makes the result 0; one separator at the very end is ignored.
 */
EK_API uint64_t ek_get_channel_layout(const char *name);

/** Writes the layout's name when a named layout has nb_channels channels and
 * this mask, else "<n> channels (<names>)", into buf (capacity buf_size, cut
 * to fit). nb_channels <= 0 stands for the number of bits set. */
EK_API void ek_get_channel_layout_string(char *buf, int buf_size, int nb_channels, uint64_t channel_layout);

/** The number of bits set. */
EK_API int ek_get_channel_layout_nb_channels(uint64_t channel_layout);

/** The mask of the first named layout with nb_channels channels, or 0. */
EK_API int64_t ek_get_default_channel_layout(int nb_channels);

/** Enumerates the named layouts, index 0 upwards: stores the layout's mask and
 * name and returns 0, or returns EKERROR(EINVAL) past the last one. */
EK_API int ek_get_standard_channel_layout(unsigned index, uint64_t *layout, const char **name);

/** The name of a single channel ("FL", "LFE", ...), given its one-bit mask;
 * null for a mask that is not one named channel. */
EK_API const char *ek_get_channel_name(uint64_t channel);

EK_END_DECLS

#endif /* EKUTIL_CHANNEL_LAYOUT_H */
