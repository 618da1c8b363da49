/**
 * @file
 * Shared lookup tables, exported as constant data so that every library of
 * the framework uses one copy. Each follows a rule that every entry meets.
 */
#ifndef EKUTIL_TABLES_H
#define EKUTIL_TABLES_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** 1/i as unsigned fixed point with 32 fractional bits, rounded up:
 * entry 0 is 0, entry 1 is 4294967295 (2^32 does not fit), entry i is
 * ceil(2^32 / i) for 2 <= i <= 256. */
EK_API extern const uint32_t ql_inverse[257];

/** floor(log2(i)), the position of the highest set bit; entries 0 and 1 are 0. */
EK_API extern const uint8_t ql_log2_tab[256];

/** sqrt(i) with 4 fractional bits, rounded up: ceil(16 * sqrt(i)) for
 * 0 <= i <= 254; entry 255 is 255 (the rule would give 256). */
EK_API extern const uint8_t ql_sqrt_tab[256];

/** i with its eight bits in reverse order. */
EK_API extern const uint8_t ek_reverse[256];

EK_END_DECLS

#endif /* EKUTIL_TABLES_H */
