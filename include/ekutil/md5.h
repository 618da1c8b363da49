/**
 * @file
 * The MD5 message digest, incremental and one-shot.
 *
 * The context's layout is private: allocate ek_md5_size bytes (suitably
 * aligned for a 64-bit integer, as any malloc result is) and pass them to
 * ek_md5_init(). The digest is 16 bytes.
 *
 * Threads: distinct contexts may be used concurrently; one context needs the
 * caller's own exclusion.
 */
#ifndef EKUTIL_MD5_H
#define EKUTIL_MD5_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** An MD5 context; its layout is private. */
typedef struct EKMD5 EKMD5;

/** The size of an EKMD5 context in bytes. */
EK_API extern const int ek_md5_size;

/** Starts a new message. */
EK_API void ek_md5_init(EKMD5 *ctx);

/** Feeds len bytes of src; len 0 or negative feeds nothing. */
EK_API void ek_md5_update(EKMD5 *ctx, const uint8_t *src, int len);

/** Pads and writes the 16-byte digest to dst. The context is not reset:
 * call ek_md5_init() before hashing another message. */
EK_API void ek_md5_final(EKMD5 *ctx, uint8_t *dst);

/** The digest of len bytes of src, written to dst (16 bytes). dst may be the
 * same memory as src. A negative len hashes the empty message. */
EK_API void ek_md5_sum(uint8_t *dst, const uint8_t *src, int len);

EK_END_DECLS

#endif /* EKUTIL_MD5_H */
