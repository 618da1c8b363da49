/**
 * @file
 * Linear least squares.
 *
 * An incremental solver: feed observation vectors (one dependent value and up
 * to EK_LLS_MAX_VARS independent values) with an exponential forgetting
 * factor, then solve for the best linear predictor of the dependent value for
 * every model order from a chosen minimum up to the full count, with the
 * residual energy of each order. Only the accumulated covariance is kept, so
 * memory does not grow with the number of observations. Solving uses a
 * Cholesky factorisation whose pivots below a threshold are replaced by 1.0.
 *
 * The record is caller-allocated. Counts and orders are clamped to what it
 * holds: a variable count outside 0..EK_LLS_MAX_VARS (given to ek_init_lls()
 * or written into nb_indep_vars) is used as the nearest of 0 and
 * EK_LLS_MAX_VARS, a negative min_order as 0, and an evaluation order above
 * EK_LLS_MAX_VARS - 1 as EK_LLS_MAX_VARS - 1. Nothing is ever written or read
 * outside the record.
 *
 * Threads: distinct records may be used concurrently; one record needs the
 * caller's own exclusion while it is updated or solved.
 */
#ifndef EKUTIL_LEAST_SQUARES_H
#define EKUTIL_LEAST_SQUARES_H

#include "attributes.h"

/** The largest number of independent variables. */
#define EK_LLS_MAX_VARS 32

/** The accumulated sums and the solutions of one fit, held by the caller. */
typedef struct EKLeastSquares {
    /** Index 0 is the dependent variable, 1..n the independent ones.
     * ek_update_lls() accumulates the upper triangle with the diagonal
     * (row <= column); ek_solve_lls() keeps its triangular factor below the
     * diagonal, in rows 1..n and columns 0..n-1. */
    double covariance[EK_LLS_MAX_VARS + 1][EK_LLS_MAX_VARS + 1] EK_ALIGN_64;
    /** Row j: the j+1 coefficients of the order-j predictor. Row 0 also holds
     * the forward-substitution result unless orders down to 0 are solved. */
    double coefficients[EK_LLS_MAX_VARS][EK_LLS_MAX_VARS];
    /** Entry j: the weighted residual sum of squares of the order-j predictor. */
    double variances[EK_LLS_MAX_VARS];
    /** n, the number of independent variables. */
    int nb_indep_vars;
} EKLeastSquares;

EK_BEGIN_DECLS

/** Clears the whole record and sets nb_indep_vars to indep_count (clamped to
 * 0..EK_LLS_MAX_VARS). */
EK_API void ek_init_lls(EKLeastSquares *m, int indep_count);

/** Adds one observation: var[0] is the dependent value, var[1..n] the
 * independent ones. Every accumulated product is first multiplied by decay
 * (1 accumulates plainly; below 1 older observations fade). */
EK_API void ek_update_lls(EKLeastSquares *m, const double *var, double decay);

/** Solves for the predictors of orders n-1 down to min_order, filling those
 * rows of coefficients and entries of variances. A pivot whose remaining
 * energy is below threshold becomes 1.0. The accumulated triangle is not
 * modified, so more updates and another solve may follow. */
EK_API void ek_solve_lls(EKLeastSquares *m, double threshold, int min_order);

/** The order-order prediction sum(param[i] * coefficients[order][i]) for
 * i = 0..order, where param holds order+1 independent values; 0 when
 * order < 0. */
EK_API double ek_evaluate_lls(const EKLeastSquares *m, const double *param, int order);

EK_END_DECLS

#endif /* EKUTIL_LEAST_SQUARES_H */
