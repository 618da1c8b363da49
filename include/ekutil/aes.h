/**
 * @file
 * The AES block cipher with 128-, 192- and 256-bit keys, in ECB mode or in
 * CBC mode with a caller-held chaining value.
 *
 * A context is bound to one direction when it is initialised. Its layout is
 * private: allocate ek_aes_size bytes (aligned for a 64-bit integer, as any
 * malloc result is).
 *
 * Threads: distinct contexts may be used concurrently; one context needs the
 * caller's own exclusion.
 */
#ifndef EKUTIL_AES_H
#define EKUTIL_AES_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** An AES context; its layout is private. */
typedef struct EKAES EKAES;

/** The size of an EKAES context in bytes. */
EK_API extern const int ek_aes_size;

/**
 * Reads key_bits / 8 bytes of key (key_bits 128, 192 or 256) and prepares
 * ctx for decryption (decrypt non-zero) or encryption. Returns 0, or -1 for
 * any other key length or a null ctx or key (ctx is then untouched).
 */
EK_API int ek_aes_init(EKAES *ctx, const uint8_t *key, int key_bits, int decrypt);

/**
 * Processes count 16-byte blocks from src to dst; count 0 or negative does
 * nothing. decrypt must match the direction given to ek_aes_init(). iv null
 * selects ECB; otherwise iv holds the 16-byte CBC chaining value and is left
 * holding the last ciphertext block, so a later call continues the chain.
 * dst may equal src.
 */
EK_API void ek_aes_crypt(EKAES *ctx, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv, int decrypt);

EK_END_DECLS

#endif /* EKUTIL_AES_H */
