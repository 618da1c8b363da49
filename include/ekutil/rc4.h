/**
 * @file
 * The RC4 stream cipher. The keystream continues across calls, so data may
 * be processed in pieces of any size.
 *
 * Threads: distinct contexts may be used concurrently; one context, whose
 * keystream advances with every call, needs the caller's own exclusion.
 */
#ifndef EKUTIL_RC4_H
#define EKUTIL_RC4_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** An RC4 context, held by the caller. */
typedef struct EKRC4 {
    uint8_t state[256]; /**< the permutation S */
    int32_t x;          /**< index i of the next output byte, already incremented */
    int32_t y;          /**< index j of the next output byte, already advanced by S[i] */
} EKRC4;

/** Runs the key schedule over key_bits / 8 bytes of key (only the first 256
 * bytes of a longer key matter). Returns 0, or -1 when key_bits is not a
 * positive multiple of 8 or ctx or key is null (ctx is then untouched). */
EK_API int ek_rc4_init(EKRC4 *ctx, const uint8_t *key, int key_bits);

/** Writes count keystream bytes to dst, each XORed with the next byte of src
 * unless src is null. dst may equal src; count 0 or negative does nothing. */
EK_API void ek_rc4_crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count);

EK_END_DECLS

#endif /* EKUTIL_RC4_H */
