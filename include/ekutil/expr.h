/**
 * @file
 * Number syntax and the expression language.
 *
 * ek_strtod() reads a number with an optional SI prefix ("k", "M", ...; a
 * following "i" makes it binary, "Ki" = 1024) and an optional "B" byte
 * suffix (times 8).
 *
 * ek_expr_parse() turns a text such as "1920*2/3", "ifnot(eq(x,0),1/x)" or
 * "st(0,PI/4);sin(ld(0))" into an opaque tree that ek_expr_eval() evaluates
 * as often as wanted with the current values of the caller's constants. The
 * language has numbers in the syntax of ek_strtod(), the constants E, PI and
 * PHI, the operators ; + - * / ^ with signs, built-in functions, the
 * caller's constants and one- and two-argument functions, and
 * EK_EXPR_VARS variables per tree that persist between evaluations (read by
 * ld(), written by st(), used as generator states by random()).
 *
 * Parse errors are logged at EK_LOG_ERROR under the class name "Eval", with
 * the caller's level offset applied and the caller's context as parent.
 *
 * Threads: evaluation writes the tree's variables, so one tree needs the
 * caller's own exclusion; distinct trees may be parsed and evaluated
 * concurrently.
 */
#ifndef EKUTIL_EXPR_H
#define EKUTIL_EXPR_H

#include "attributes.h"

/** Number of persistent variables of a parsed tree. */
#define EK_EXPR_VARS 10
/** Sequences that may be open at once: the whole text plus 99 levels of
 * parentheses or argument lists. */
#define EK_EXPR_MAX_DEPTH 100
/** while() iterations that one call of ek_expr_parse_and_eval() may run, all
 * loops of the text together (see there). */
#define EK_EXPR_MAX_ITERATIONS 10000000
/** A loop longer than this many operations (numbers, names, operators and
 * calls of its condition and body, roughly) counts each iteration once per
 * started block of them. */
#define EK_EXPR_ITERATION_OPERATIONS 16

/** A parsed expression; opaque. */
typedef struct EKExpr EKExpr;

/** A caller function of one argument; the first parameter receives the
 * user_data given to the evaluation. */
typedef double (*EKExprUnaryFunc)(void *user_data, double a);
/** A caller function of two arguments, called as EKExprUnaryFunc is. */
typedef double (*EKExprBinaryFunc)(void *user_data, double a, double b);

EK_BEGIN_DECLS

/** Reads a number from the start of numstr: hexadecimal "0x..."/"0X..." as an
 * unsigned 32-bit integer (saturating), else a decimal number as strtod()
 * does; then at most one prefix letter (with "i" binary) and one "B".
 * *tail (when tail is not null) receives the position after the last
 * character consumed, or numstr when no number was read (the result is then
 * 0). Nothing is reported. */
EK_API double ek_strtod(const char *numstr, char **tail);

/** Parses text into *expr_out (untouched on failure). Every list of names is
 * null-terminated or null; each function array runs parallel to its names
 * (a name whose function pointer is null is not recognised). Built-in names
 * hide caller function names, caller constants hide E, PI and PHI.
 * Returns 0, EKERROR(EINVAL) for a syntax error, too deep nesting or a
 * missing argument, EKERROR(ENOMEM) when memory runs out. Nothing of the
 * result points to text or the lists. */
EK_API int ek_expr_parse(EKExpr **expr_out, const char *text,
                         const char *const *constant_names,
                         const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                         const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                         int log_level_offset, void *log_parent);

/** The value of expr with constant_values[i] for the i-th constant name given
 * at parse time (with a null constant_values every constant reads as NaN);
 * user_data goes to every caller function. Updates the tree's variables.
 * Never fails: invalid operations give NaN or infinities. A null expr gives
 * NaN. A while() whose condition never becomes 0 does not return. */
EK_API double ek_expr_eval(EKExpr *expr, const double *constant_values, void *user_data);

/** Releases a tree; null is ignored. */
EK_API void ek_expr_free(EKExpr *expr);

/** Parses, evaluates once and frees. *result receives the value, or NaN when
 * parsing fails (then the parse error is returned). Returns EKERROR(EINVAL)
 * when the value is NaN, else 0.
 * The text may come from a user, a file or a peer, so its loops are bounded
 * (every parser and option setter that reads numbers as expressions goes
 * through here): after EK_EXPR_MAX_ITERATIONS while() iterations in all, the
 * evaluation stops, an error is logged under "Eval" and the call fails with
 * EKERROR(EINVAL), *result NaN. An iteration of a long loop counts as one
 * per EK_EXPR_ITERATION_OPERATIONS operations, so no text, however long,
 * runs for more than about a second. ek_expr_eval() has no such limit. */
EK_API int ek_expr_parse_and_eval(double *result, const char *text,
                                  const char *const *constant_names, const double *constant_values,
                                  const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                                  const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                                  void *user_data, int log_level_offset, void *log_parent);

/** @name Older names
 * The older names of ek_expr_parse(), ek_expr_eval(), ek_expr_free() and
 * ek_expr_parse_and_eval(), with the same arguments and behaviour.
 * @{
 */
/** The older name of ek_expr_parse(). */
EK_API int ek_parse_expr(EKExpr **expr_out, const char *text,
                         const char *const *constant_names,
                         const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                         const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                         int log_level_offset, void *log_parent);
/** The older name of ek_expr_eval(). */
EK_API double ek_eval_expr(EKExpr *expr, const double *constant_values, void *user_data);
/** The older name of ek_expr_free(). */
EK_API void ek_free_expr(EKExpr *expr);
/** The older name of ek_expr_parse_and_eval(). */
EK_API int ek_parse_and_eval_expr(double *result, const char *text,
                                  const char *const *constant_names, const double *constant_values,
                                  const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                                  const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                                  void *user_data, int log_level_offset, void *log_parent);
/** @} */

EK_END_DECLS

#endif /* EKUTIL_EXPR_H */
