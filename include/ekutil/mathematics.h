/**
 * @file
 * Integer rescaling, timestamp comparison and the greatest common divisor.
 *
 * A timestamp is a signed 64-bit count in a time base, an EKRational number
 * of seconds per unit. Moving it between time bases means a * b / c computed
 * exactly, with a chosen rounding, even when a * b does not fit in 64 bits.
 *
 * Every function here is pure: no global state, no allocation, no logging.
 */
#ifndef EKUTIL_MATHEMATICS_H
#define EKUTIL_MATHEMATICS_H

#include <stdint.h>
#include "attributes.h"
#include "rational.h"

/**
 * Rounding modes. The value is read by its bits: bit 0 asks for rounding up
 * of the magnitude, bit 1 marks the two directed modes whose meaning swaps
 * for negative values, and exactly 5 selects rounding to nearest. Any value
 * other than 5 behaves as the mode given by its two lowest bits. There is no
 * mode 4. In C++ the type is fixed to int, so every value a C caller may pass
 * (any int, flag bits above the mode included) is a valid value of the
 * enumeration there too.
 */
#ifdef __cplusplus
typedef enum EKRounding : int {
#else
typedef enum EKRounding {
#endif
    EK_ROUND_ZERO = 0,   /**< toward zero */
    EK_ROUND_AWAY = 1,   /**< away from zero */
    EK_ROUND_FLOOR = 2,  /**< toward minus infinity */
    EK_ROUND_CEIL = 3,   /**< toward plus infinity */
    EK_ROUND_NEAREST = 5 /**< to nearest, halfway cases away from zero */
} EKRounding;

EK_BEGIN_DECLS

/**
 * Euclid's algorithm with the truncating remainder: while b != 0,
 * (a, b) = (b, a % b); returns a. The result is not made positive:
 * ek_gcd(4, -6) is -2 and ek_gcd(a, 0) is a.
 */
EK_API int64_t ek_gcd(int64_t a, int64_t b) EK_CONST_FN;

/**
 * a * b / c rounded by rnd, exact even when a * b exceeds 64 bits.
 *
 * For a >= 0: EK_ROUND_ZERO and EK_ROUND_FLOOR give floor(a*b/c),
 * EK_ROUND_AWAY and EK_ROUND_CEIL give ceil(a*b/c), EK_ROUND_NEAREST gives
 * floor((a*b + floor(c/2)) / c). For a < 0 the result is the negated result
 * for -a, with FLOOR and CEIL swapped, so every mode keeps its meaning.
 *
 * Contract: c > 0, b >= 0, a != INT64_MIN, and the true result fits in
 * 64 bits. Outside it the call still returns without trapping: c <= 0 gives
 * INT64_MIN; other violations give a wrapped, meaningless value.
 */
EK_API int64_t ek_rescale_rnd(int64_t a, int64_t b, int64_t c, enum EKRounding rnd) EK_CONST_FN;

/** ek_rescale_rnd(a, b, c, EK_ROUND_NEAREST). */
EK_API int64_t ek_rescale(int64_t a, int64_t b, int64_t c) EK_CONST_FN;

/** a moved from time base bq to time base cq:
 * ek_rescale_rnd(a, bq.num * cq.den, cq.num * bq.den, EK_ROUND_NEAREST),
 * the products formed in 64 bits. */
EK_API int64_t ek_rescale_q(int64_t a, EKRational bq, EKRational cq) EK_CONST_FN;

/**
 * Compares ts_a * tb_a with ts_b * tb_b without loss: -1 if the first is
 * smaller, 1 if larger, 0 if equal. The comparison is of the exact
 * cross-products ts_a * tb_a.num * tb_b.den and ts_b * tb_b.num * tb_a.den,
 * so it holds for every input, negative or extreme values included.
 */
EK_API int ek_compare_ts(int64_t ts_a, EKRational tb_a, int64_t ts_b, EKRational tb_b) EK_CONST_FN;

/**
 * The difference a - b of two counters that wrap at mod, a power of two,
 * as a signed value in (-mod/2, mod/2]; the exact half mod/2 stays positive.
 * mod = 0 gives a - b wrapped to a signed 64-bit value.
 */
EK_API int64_t ek_compare_mod(uint64_t a, uint64_t b, uint64_t mod) EK_CONST_FN;

EK_END_DECLS

#endif /* EKUTIL_MATHEMATICS_H */
