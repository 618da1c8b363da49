/**
 * @file
 * Memory management.
 *
 * Every block handed out here is 32-byte aligned and carries its shift from
 * the platform block in the byte just before it. Release such blocks only
 * with ek_free()/ek_freep() and resize them only with ek_realloc() and
 * ek_realloc_f(); never mix them with the platform's malloc/free.
 *
 * One process-wide ceiling bounds a single allocation (initially
 * 2147483647 bytes); a request larger than the ceiling minus 32 fails.
 * Failures are reported by a null result only.
 *
 * Threads: the ceiling may be changed from any thread at any time; each
 * allocation reads it once.
 */
#ifndef EKUTIL_MEM_H
#define EKUTIL_MEM_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** Sets the allocation ceiling. A ceiling below 32 refuses every request. */
EK_API void ek_max_alloc(uint32_t max);

/** A new 32-byte-aligned block of at least size bytes (0 gives a valid,
 * distinct block), or null. */
EK_API void *ek_malloc(uint32_t size);

/** ek_malloc() with the first size bytes cleared. */
EK_API void *ek_mallocz(uint32_t size);

/** A zeroed block of nmemb * size bytes; null when size is 0, when nmemb is
 * not below 0x7FFFFFFF / size, or when allocation fails. */
EK_API void *ek_calloc(uint32_t nmemb, uint32_t size);

/** Resizes block (null acts as ek_malloc()). On failure null is returned and
 * block stays valid. The result keeps the original shift, so its alignment
 * holds only if the platform kept the block's remainder modulo 32. A size of
 * 0 keeps a valid (empty) block. */
EK_API void *ek_realloc(void *block, uint32_t size);

/** Resizes block to nelem * elsize bytes. When the product overflows or the
 * resize fails, block is released and null returned; a failed request of 0
 * bytes returns null and leaves block alone. */
EK_API void *ek_realloc_f(void *block, uint32_t nelem, uint32_t elsize);

/** Releases a block; null is ignored. */
EK_API void ek_free(void *block);

/** arg is the address of a block pointer: releases *arg and stores null. */
EK_API void ek_freep(void *arg);

/** A new copy of s with its terminator, or null (s null, or no memory). */
EK_API char *ek_strdup(const char *s);

/** Appends elem to a growable array of pointers. tab_ptr is the address of the
 * caller's array pointer, nb_ptr the address of its count; the capacity is the
 * count rounded up to a power of two. When growing fails, the array and the
 * count stay exactly as they were. Release the array with ek_freep(tab_ptr). */
EK_API void ek_dynarray_add(void *tab_ptr, int32_t *nb_ptr, void *elem);

EK_END_DECLS

#endif /* EKUTIL_MEM_H */
