/**
 * @file
 * Rational numbers.
 *
 * An EKRational is an exact fraction of two signed 32-bit integers, passed by
 * value. Results of the operations below are reduced: the denominator is not
 * negative and the sign sits in the numerator. A zero denominator is a legal
 * value: {1, 0} is +infinity, {-1, 0} is -infinity and {0, 0} is undefined
 * (the result for NaN and for 0/0). Values built by hand are never
 * normalised; only results are.
 *
 * Every function here is pure: no global state, no allocation, no logging.
 */
#ifndef EKUTIL_RATIONAL_H
#define EKUTIL_RATIONAL_H

#include <stdint.h>
#include "attributes.h"

/** A fraction num / den, passed by value; {1, 0}, {-1, 0} and {0, 0} stand
 * for +infinity, -infinity and undefined. */
typedef struct EKRational {
    int32_t num; /**< numerator */
    int32_t den; /**< denominator */
} EKRational;

EK_BEGIN_DECLS

/**
 * Stores in *dst_num / *dst_den the fraction with numerator and denominator
 * not above max that best approximates num / den, found by walking the
 * continued-fraction convergents of |num| / |den| and, where the next
 * convergent leaves the bound, choosing the best semiconvergent.
 *
 * The result is negative exactly when one and only one of num and den is.
 * Returns 1 when the stored fraction equals num / den exactly, 0 when it is
 * an approximation. A fraction whose reduced terms fit is stored exactly; a
 * value too large for the bound comes out as {max, 1} (or its negative); a
 * value too close to zero as {0, 1}. n/0 gives {1, 0} (or {-1, 0}) and 0/0
 * gives {0, 0}, both exact. The stored terms are 32 bits wide, so a max above
 * 2147483647 can make them wrap. A magnitude of 2^63 (INT64_MIN as num or den)
 * is handled as the true value 2^63.
 */
EK_API int ek_reduce(int32_t *dst_num, int32_t *dst_den, int64_t num, int64_t den, int64_t max);

/** b * c: the 64-bit products reduced with the bound 2147483647. */
EK_API EKRational ek_mul_q(EKRational b, EKRational c) EK_CONST_FN;

/** b / c, that is ek_mul_q(b, {c.den, c.num}). */
EK_API EKRational ek_div_q(EKRational b, EKRational c) EK_CONST_FN;

/** b + c: (b.num*c.den + c.num*b.den) / (b.den*c.den) reduced with the bound
 * 2147483647. The products and the sum are signed 64-bit and wrap on
 * overflow. */
EK_API EKRational ek_add_q(EKRational b, EKRational c) EK_CONST_FN;

/** b - c: ek_add_q() with c's numerator negated (in 64 bits, so a numerator
 * of INT32_MIN is subtracted correctly). */
EK_API EKRational ek_sub_q(EKRational b, EKRational c) EK_CONST_FN;

/**
 * The fraction nearest to d with numerator and denominator bounded by max.
 * NaN gives {0, 0}, +infinity {1, 0} and -infinity {-1, 0}. Finite values are
 * scaled by a power of two to a 63-bit fixed-point fraction and reduced with
 * ek_reduce(); a finite magnitude of 2^62 or more is reduced as the integer
 * it is (saturated at INT64_MAX), so it comes out as {max, 1} or its negative.
 */
EK_API EKRational ek_d2q(double d, int max) EK_CONST_FN;

/**
 * 1 if q1 is nearer to q than q2, -1 if q2 is nearer, 0 if they are equally
 * near (q exactly halfway, or q1 equal to q2). Exact: no floating point.
 * The denominators of q1 and q2 must be positive.
 */
EK_API int ek_nearer_q(EKRational q, EKRational q1, EKRational q2) EK_CONST_FN;

/**
 * Index of the entry of q_list nearest to q. The list ends at the first entry
 * whose den is 0 (that entry is not examined); on equal distance the earlier
 * entry wins; an empty list gives 0. Entry denominators must be positive.
 */
EK_API int ek_find_nearest_q_idx(EKRational q, const EKRational *q_list);

EK_END_DECLS

#endif /* EKUTIL_RATIONAL_H */
