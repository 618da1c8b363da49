/**
 * @file
 * Error codes and their messages.
 *
 * Failure is a negative int: EKERROR(e) is -e for a C runtime errno value,
 * and the tagged codes EKERROR_* are the negation of a four-character tag
 * packed little-endian.
 */
#ifndef EKUTIL_ERROR_H
#define EKUTIL_ERROR_H

#include <errno.h>
#include <stdint.h>
#include "attributes.h"

/** The error code of a C runtime errno value e: -e. */
#define EKERROR(e) (-(e))
/** The errno value of an error code made by EKERROR(). */
#define EKUNERROR(e) (-(e))

/** Packs four bytes little-endian into a tag. */
#define EK_MKTAG(a, b, c, d) \
    ((int32_t)((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | ((uint32_t)(d) << 24)))
/** The error code of a tag: its negation. */
#define EK_ERRTAG(a, b, c, d) (-EK_MKTAG(a, b, c, d))

/** @name Tagged error codes
 * Each with the message ek_strerror() writes for it.
 * @{
 */
#define EKERROR_BSF_NOT_FOUND      EK_ERRTAG(0xF8, 'B', 'S', 'F') /**< "Bitstream filter not found" */
#define EKERROR_BUG                EK_ERRTAG('B', 'U', 'G', '!')  /**< "Internal bug, should not have happened" */
#define EKERROR_BUG2               EK_ERRTAG('B', 'U', 'G', ' ')  /**< "Internal bug, should not have happened" */
#define EKERROR_DECODER_NOT_FOUND  EK_ERRTAG(0xF8, 'D', 'E', 'C') /**< "Decoder not found" */
#define EKERROR_DEMUXER_NOT_FOUND  EK_ERRTAG(0xF8, 'D', 'E', 'M') /**< "Demuxer not found" */
#define EKERROR_ENCODER_NOT_FOUND  EK_ERRTAG(0xF8, 'E', 'N', 'C') /**< "Encoder not found" */
#define EKERROR_EOF                EK_ERRTAG('E', 'O', 'F', ' ')  /**< "End of file" */
#define EKERROR_EXIT               EK_ERRTAG('E', 'X', 'I', 'T')  /**< "Immediate exit requested" */
#define EKERROR_FILTER_NOT_FOUND   EK_ERRTAG(0xF8, 'F', 'I', 'L') /**< "Filter not found" */
#define EKERROR_INVALIDDATA        EK_ERRTAG('I', 'N', 'D', 'A')  /**< "Invalid data found when processing input" */
#define EKERROR_MUXER_NOT_FOUND    EK_ERRTAG(0xF8, 'M', 'U', 'X') /**< "Muxer not found" */
#define EKERROR_OPTION_NOT_FOUND   EK_ERRTAG(0xF8, 'O', 'P', 'T') /**< "Option not found" */
#define EKERROR_PATCHWELCOME       EK_ERRTAG('P', 'A', 'W', 'E')  /**< "Not yet implemented in Quelto, patches welcome" */
#define EKERROR_PROTOCOL_NOT_FOUND EK_ERRTAG(0xF8, 'P', 'R', 'O') /**< "Protocol not found" */
#define EKERROR_STREAM_NOT_FOUND   EK_ERRTAG(0xF8, 'S', 'T', 'R') /**< "Stream not found" */
/** @} */

EK_BEGIN_DECLS

/** Writes the message of code into out (at most out_size bytes, always
 * terminated when out_size >= 1). Returns 0 for a tagged code; for any other
 * value out receives "Error number <code> occurred" and -1 is returned. */
EK_API int ek_strerror(int code, char *out, uint32_t out_size);

EK_END_DECLS

#endif /* EKUTIL_ERROR_H */
