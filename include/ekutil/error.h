/*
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

#define EKERROR(e) (-(e))
#define EKUNERROR(e) (-(e))

/* Packs four bytes little-endian into a tag. */
#define EK_MKTAG(a, b, c, d) \
    ((int32_t)((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | ((uint32_t)(d) << 24)))
#define EK_ERRTAG(a, b, c, d) (-EK_MKTAG(a, b, c, d))

#define EKERROR_BSF_NOT_FOUND      EK_ERRTAG(0xF8, 'B', 'S', 'F')
#define EKERROR_BUG                EK_ERRTAG('B', 'U', 'G', '!')
#define EKERROR_BUG2               EK_ERRTAG('B', 'U', 'G', ' ')
#define EKERROR_DECODER_NOT_FOUND  EK_ERRTAG(0xF8, 'D', 'E', 'C')
#define EKERROR_DEMUXER_NOT_FOUND  EK_ERRTAG(0xF8, 'D', 'E', 'M')
#define EKERROR_ENCODER_NOT_FOUND  EK_ERRTAG(0xF8, 'E', 'N', 'C')
#define EKERROR_EOF                EK_ERRTAG('E', 'O', 'F', ' ')
#define EKERROR_EXIT               EK_ERRTAG('E', 'X', 'I', 'T')
#define EKERROR_FILTER_NOT_FOUND   EK_ERRTAG(0xF8, 'F', 'I', 'L')
#define EKERROR_INVALIDDATA        EK_ERRTAG('I', 'N', 'D', 'A')
#define EKERROR_MUXER_NOT_FOUND    EK_ERRTAG(0xF8, 'M', 'U', 'X')
#define EKERROR_OPTION_NOT_FOUND   EK_ERRTAG(0xF8, 'O', 'P', 'T')
#define EKERROR_PATCHWELCOME       EK_ERRTAG('P', 'A', 'W', 'E')
#define EKERROR_PROTOCOL_NOT_FOUND EK_ERRTAG(0xF8, 'P', 'R', 'O')
#define EKERROR_STREAM_NOT_FOUND   EK_ERRTAG(0xF8, 'S', 'T', 'R')

EK_BEGIN_DECLS

/* Writes the message of code into out (at most out_size bytes, always
 * terminated when out_size >= 1). Returns 0 for a tagged code; for any other
 * value out receives "Error number <code> occurred" and -1 is returned. */
EK_API int ek_strerror(int code, char *out, uint32_t out_size);

EK_END_DECLS

#endif /* EKUTIL_ERROR_H */
