/**
 * @file
 * Base64 with the standard alphabet "A"-"Z", "a"-"z", "0"-"9", "+", "/" and
 * "=" padding, into caller buffers. Nothing is allocated or logged.
 */
#ifndef EKUTIL_BASE64_H
#define EKUTIL_BASE64_H

#include <stdint.h>
#include "attributes.h"

/** Bytes needed to encode n input bytes, terminating NUL included. */
#define EK_BASE64_SIZE(n) (((n) + 2) / 3 * 4 + 1)

EK_BEGIN_DECLS

/** Decodes the NUL-terminated text in into out (capacity out_size). Decoding
 * stops at the end of the text or at the first "=" (padding is optional);
 * bytes that do not fit are dropped without error, the rest of the text is
 * still checked. Returns the number of bytes stored, or -1 when a character
 * outside the alphabet (white space included) comes before the end, or when
 * in is null (or out is null with out_size >= 1). Bytes of out past the
 * returned count are unspecified. */
EK_API int ek_base64_decode(uint8_t *out, const char *in, int out_size);

/** Encodes in_size bytes of in into out with "=" padding and a terminating
 * NUL. Returns out, or null (out untouched) when in_size is negative or at
 * least 0x3FFFFFFF, or out_size is below EK_BASE64_SIZE(in_size), or out is
 * null, or in is null with in_size above 0. */
EK_API char *ek_base64_encode(char *out, int out_size, const uint8_t *in, int in_size);

EK_END_DECLS

#endif /* EKUTIL_BASE64_H */
