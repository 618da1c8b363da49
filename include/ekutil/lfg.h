/**
 * @file
 * An additive lagged Fibonacci generator (lags 24 and 55 over a 64-word
 * table) of 32-bit numbers, and normally distributed pairs drawn from it.
 * Fast and reproducible; not for cryptographic use.
 *
 * Threads: distinct generators may be used concurrently; one generator needs
 * the caller's own exclusion.
 */
#ifndef EKUTIL_LFG_H
#define EKUTIL_LFG_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** A generator, held by the caller and seeded with ek_lfg_init(). */
typedef struct EKLFG {
    uint32_t state[64]; /**< the lag table */
    uint32_t index;     /**< draws since seeding; wraps modulo 2^32 */
} EKLFG;

/** Seeds the generator: words 8 to 63 of state are expanded from seed with
 * MD5 and index is set to 0. Words 0 to 7 are written by the draws before
 * they are read, so their content does not matter. */
EK_API void ek_lfg_init(EKLFG *lfg, unsigned int seed);

/** The next 32-bit number. */
static inline uint32_t ek_lfg_next(EKLFG *lfg)
{
    const uint32_t i = lfg->index;
    lfg->state[i & 63] = lfg->state[(i - 24) & 63] + lfg->state[(i - 55) & 63];
    lfg->index = i + 1;
    return lfg->state[i & 63];
}

/** Two independent standard normal numbers (polar Box-Muller) into out[0]
 * and out[1]; each attempt takes two draws. */
EK_API void ek_bmg_get(EKLFG *lfg, double out[2]);

EK_END_DECLS

#endif /* EKUTIL_LFG_H */
