/**
 * @file
 * The secure hashes SHA-1, SHA-224 and SHA-256 behind one incremental
 * context, the variant chosen by the digest length in bits.
 *
 * The context's layout is private: allocate ek_sha_size bytes (aligned for
 * a pointer, as any malloc result is) and pass them to ek_sha_init().
 *
 * Threads: distinct contexts may be used concurrently; one context needs the
 * caller's own exclusion.
 */
#ifndef EKUTIL_SHA_H
#define EKUTIL_SHA_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** A SHA context; its layout is private. */
typedef struct EKSHA EKSHA;

/** The size of an EKSHA context in bytes. */
EK_API extern const int ek_sha_size;

/** Starts a message: bits 160 (SHA-1), 224 (SHA-224) or 256 (SHA-256).
 * Returns 0, or -1 for any other length (or a null ctx); the context is then
 * unusable. */
EK_API int ek_sha_init(EKSHA *ctx, int bits);

/** Feeds len bytes of src. */
EK_API void ek_sha_update(EKSHA *ctx, const uint8_t *src, unsigned int len);

/** Pads and writes the digest (bits / 8 bytes: 20, 28 or 32) to dst. The
 * context is not reset: call ek_sha_init() before another message. */
EK_API void ek_sha_final(EKSHA *ctx, uint8_t *dst);

EK_END_DECLS

#endif /* EKUTIL_SHA_H */
