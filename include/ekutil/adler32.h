/**
 * @file
 * The Adler-32 checksum. A checksum starts from 1; the result holds the
 * second sum in the high 16 bits and the first sum in the low 16 bits.
 */
#ifndef EKUTIL_ADLER32_H
#define EKUTIL_ADLER32_H

#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** Updates adler over len bytes of buf; len 0 returns adler unchanged. */
EK_API uint32_t ek_adler32_update(uint32_t adler, const uint8_t *buf, unsigned int len);

EK_END_DECLS

#endif /* EKUTIL_ADLER32_H */
