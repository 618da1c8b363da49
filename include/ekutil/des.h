/**
 * @file
 * The DES block cipher and its three-key triple form (encrypt with K1,
 * decrypt with K2, encrypt with K3), in ECB or CBC mode over 8-byte blocks,
 * and a CBC-MAC. One context serves both directions.
 *
 * Threads: distinct contexts may be used concurrently; one context needs the
 * caller's own exclusion.
 */
#ifndef EKUTIL_DES_H
#define EKUTIL_DES_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** A DES or triple DES context, held by the caller. */
typedef struct EKDES {
    /** Three sets of sixteen 48-bit round keys (first bit most significant);
     * single DES uses the first set only. */
    uint64_t round_keys[3][16] EK_ALIGN_64;
    int32_t triple_des; /**< 1 for a 192-bit key, 0 for a 64-bit key */
} EKDES;

/**
 * key_bits 64: single DES with 8 key bytes (parity bits ignored); 192:
 * triple DES with K1, K2, K3 in bytes 0-7, 8-15, 16-23. Returns 0, or -1
 * for any other length or a null ctx or key (ctx is then untouched).
 */
EK_API int ek_des_init(EKDES *ctx, const uint8_t *key, int key_bits);

/**
 * Processes count 8-byte blocks from src to dst; decrypt non-zero decrypts.
 * src null stands for zero blocks. iv null selects ECB; otherwise iv holds
 * the 8-byte CBC chaining value and is left holding the last ciphertext
 * block. dst may equal src; count 0 or negative does nothing. The context is
 * only read.
 */
EK_API void ek_des_crypt(EKDES *ctx, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv, int decrypt);

/**
 * CBC-MAC: encrypts count blocks of src (null: zero blocks) in CBC mode from
 * a zero chaining value, writing each result to the 8 bytes at dst, which
 * end holding the MAC. Count 0 or negative writes nothing.
 */
EK_API void ek_des_mac(EKDES *ctx, uint8_t *dst, const uint8_t *src, int count);

EK_END_DECLS

#endif /* EKUTIL_DES_H */
