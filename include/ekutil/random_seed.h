/**
 * @file
 * Seeds for random number generators.
 *
 * Not for cryptographic use: the value is meant to start a generator such as
 * the lagged Fibonacci generator of lfg.h differently on every run.
 */
#ifndef EKUTIL_RANDOM_SEED_H
#define EKUTIL_RANDOM_SEED_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/**
 * A 32-bit seed. Four bytes from "/dev/urandom", else from "/dev/random";
 * where neither yields exactly four bytes, 64 bits gathered from the jitter
 * of the process clock (a busy wait), mixed with the processor's cycle
 * counter. Never fails; safe on any thread.
 */
EK_API uint32_t ek_get_random_seed(void);

EK_END_DECLS

#endif /* EKUTIL_RANDOM_SEED_H */
