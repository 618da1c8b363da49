/**
 * @file
 * LZO1X decompression in one call, and the overlapping back-reference copy
 * it uses.
 *
 * The decoder never reads outside [in, in + *inlen) nor writes outside
 * [out, out + *outlen): no padding is needed after either buffer. Bytes of
 * out after the decoded data may have been overwritten.
 */
#ifndef EKUTIL_LZO_H
#define EKUTIL_LZO_H

#include <stdint.h>
#include "attributes.h"

/** @name Result flags
 * The result of ek_lzo1x_decode(), combined by OR; 0 means the
 * end-of-stream marker was reached without a problem.
 * @{
 */
#define EK_LZO_INPUT_DEPLETED  1 /**< the input ended before the end-of-stream marker */
#define EK_LZO_OUTPUT_FULL     2 /**< the output ran out; the copy that hit the end was cut */
#define EK_LZO_INVALID_BACKREF 4 /**< a match referred to bytes before the start of out */
#define EK_LZO_ERROR           8 /**< the stream is malformed */
/** @} */

EK_BEGIN_DECLS

/** Decodes the *inlen bytes at in into out (capacity *outlen). Returns the
 * flags; afterwards *inlen holds the input bytes not consumed and *outlen the
 * output bytes still free. When *outlen <= 0 or *inlen <= 0 on entry, the
 * counts are left alone and EK_LZO_OUTPUT_FULL and/or EK_LZO_INPUT_DEPLETED
 * returned. Decoding stops after the instruction during which the first
 * problem arose. A null outlen or inlen, or a null out or in with a positive
 * count, returns EK_LZO_ERROR and changes nothing. */
EK_API int ek_lzo1x_decode(void *out, int *outlen, const void *in, int *inlen);

/** Writes exactly cnt bytes at dst, each equal to the byte back positions
 * before it, so a distance below cnt repeats the last back bytes. Does
 * nothing unless back >= 1 and cnt >= 1. */
EK_API void ek_memcpy_backptr(uint8_t *dst, int back, int cnt);

EK_END_DECLS

#endif /* EKUTIL_LZO_H */
