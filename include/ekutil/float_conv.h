/**
 * @file
 * Floating-point bit conversions.
 *
 * Converts between the host's double and float and their stored forms:
 * IEEE 754 binary64 and binary32 bit patterns held in integers, and the
 * 10-byte big-endian 80-bit extended-precision record. The conversions are
 * arithmetic (frexp/ldexp), not reinterpretation of memory, so they do not
 * depend on the host's byte order or floating-point layout.
 *
 * Every function here is pure.
 */
#ifndef EKUTIL_FLOAT_CONV_H
#define EKUTIL_FLOAT_CONV_H

#include <stdint.h>
#include "attributes.h"

/**
 * An 80-bit extended-precision number, big-endian. Bit 7 of exponent[0] is
 * the sign, the other 15 bits of exponent[] the exponent biased by 16383;
 * mantissa[] is the 64-bit significand with its integer bit (bit 63)
 * explicit: value = mantissa * 2^(exponent - 16383 - 63). Exponent 0x7FFF is
 * infinity (mantissa 0) or NaN (any other mantissa).
 */
typedef struct EKExtFloat {
    uint8_t exponent[2]; /**< the sign and the biased exponent, most significant byte first */
    uint8_t mantissa[8]; /**< the significand, most significant byte first */
} EKExtFloat;

EK_BEGIN_DECLS

/** The double a binary64 pattern stands for. Every NaN pattern, of either
 * sign, gives a quiet NaN; zeros keep their sign. */
EK_API double ek_int2dbl(int64_t v) EK_CONST_FN;

/** The float a binary32 pattern stands for; NaN patterns give a quiet NaN. */
EK_API float ek_int2flt(int32_t v) EK_CONST_FN;

/** The double nearest to an extended value (the 64-bit significand is
 * rounded to 53 bits). Exponent 0x7FFF gives a NaN or a signed infinity. */
EK_API double ek_ext2dbl(const EKExtFloat ext) EK_CONST_FN;

/** The binary64 pattern of d. Both zeros give 0 (the sign of -0.0 is not
 * kept) and every NaN gives 0x7FF0000000000001. */
EK_API int64_t ek_dbl2int(double d) EK_CONST_FN;

/** The binary32 pattern of d. Both zeros give 0 and every NaN 0x7F800001. */
EK_API int32_t ek_flt2int(float d) EK_CONST_FN;

/** d as an extended value. Zero, -0.0 included, is all zero bytes; infinity
 * has exponent 0x7FFF and a zero mantissa; every NaN has exponent 0x7FFF,
 * mantissa FF 00 .. 00 and no sign. */
EK_API EKExtFloat ek_dbl2ext(double d) EK_CONST_FN;

EK_END_DECLS

#endif /* EKUTIL_FLOAT_CONV_H */
