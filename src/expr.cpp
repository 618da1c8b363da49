// Number syntax and the exported expression functions.

#include "ekutil/expr.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "internal/expr.h"

namespace {

constexpr char first_prefix = 'E';
constexpr char last_prefix = 'z';

struct Prefix {
    char letter;
    int8_t power_of_ten;
};

constexpr Prefix prefixes[] = {
    {'y', -24}, {'z', -21}, {'a', -18}, {'f', -15}, {'p', -12}, {'n', -9}, {'u', -6},
    {'m', -3},  {'c', -2},  {'d', -1},  {'h', 2},   {'k', 3},   {'K', 3},  {'M', 6},
    {'G', 9},   {'T', 12},  {'P', 15},  {'E', 18},  {'Z', 21},  {'Y', 24},
};

// Power of ten of each letter from 'E' to 'z', 0 for letters that are no prefix.
constexpr auto prefix_table = [] {
    std::array<int8_t, last_prefix - first_prefix + 1> table{};
    for (const Prefix &p : prefixes)
        table[p.letter - first_prefix] = p.power_of_ten;
    return table;
}();

// The binary exponent of a prefix, p / 0.3, rounded to double: exactly
// 10 p / 3 for multiples of 3 (so Ki, Mi, Gi are 1024, 2^20, 2^30). The
// quotient is taken in 80-bit extended precision, where 0.3 is close enough
// for that; a plain double division would not give it (9 / 0.3 != 30).
double binary_exponent(int p)
{
    if constexpr (std::numeric_limits<long double>::digits >= 64)
        return static_cast<double>(p / 0.3L);
    else
        return 10.0 * p / 3.0;
}

// 10^p for the prefixes' powers, each the double nearest to it: the
// compiler reads the literals exactly, which runtimes' pow() does not
// promise (some give 10^-2 one unit in the last place off).
double power_of_ten(int p)
{
    static constexpr double negative[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,
                                          1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17,
                                          1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24};
    static constexpr double positive[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                          1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
                                          1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24};
    return p < 0 ? negative[-p] : positive[p];
}

double strtod_with_prefix(const char *numstr, char **tail)
{
    char *next;
    double value;
    if (!numstr) {
        if (tail)
            *tail = nullptr;
        return 0;
    }
    if (numstr[0] == '0' && (numstr[1] == 'x' || numstr[1] == 'X')) {
        const unsigned long long hex = std::strtoull(numstr, &next, 16);
        value = hex > UINT32_MAX ? 4294967295.0 : static_cast<double>(hex);
    } else {
        value = std::strtod(numstr, &next);
    }
    if (next != numstr) {
        const char c = *next;
        if (c >= first_prefix && c <= last_prefix && prefix_table[c - first_prefix] != 0) {
            const int p = prefix_table[c - first_prefix];
            if (next[1] == 'i') {
                // Whole binary exponents (the multiples of 3) scale exactly;
                // the others (c, d, h) need the runtime's power function.
                const double exponent = binary_exponent(p);
                value *= exponent == std::trunc(exponent) ? std::ldexp(1.0, static_cast<int>(exponent))
                                                          : std::pow(2.0, exponent);
                next += 2;
            } else {
                value *= power_of_ten(p);
                next += 1;
            }
        }
        if (*next == 'B') {
            value *= 8;
            ++next;
        }
    }
    if (tail)
        *tail = next;
    return value;
}

}  // namespace

extern "C" {

EK_API double ek_strtod(const char *numstr, char **tail)
{
    return strtod_with_prefix(numstr, tail);
}

EK_API int ek_expr_parse(EKExpr **expr_out, const char *text, const char *const *constant_names,
                         const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                         const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                         int log_level_offset, void *log_parent)
{
    return ek::expr::parse(expr_out, text, constant_names, unary_names, unary_funcs, binary_names, binary_funcs,
                           log_level_offset, log_parent);
}

EK_API double ek_expr_eval(EKExpr *expr, const double *constant_values, void *user_data)
{
    return expr ? ek::expr::evaluate(expr, constant_values, user_data, nullptr) : NAN;
}

EK_API void ek_expr_free(EKExpr *expr)
{
    if (expr) {
        ek_free(expr->program);
        ek_free(expr);
    }
}

EK_API int ek_expr_parse_and_eval(double *result, const char *text, const char *const *constant_names,
                                  const double *constant_values, const char *const *unary_names,
                                  const EKExprUnaryFunc *unary_funcs, const char *const *binary_names,
                                  const EKExprBinaryFunc *binary_funcs, void *user_data, int log_level_offset,
                                  void *log_parent)
{
    EKExpr *expr = nullptr;
    int ret = ek::expr::parse(&expr, text, constant_names, unary_names, unary_funcs, binary_names, binary_funcs,
                              log_level_offset, log_parent);
    double value = NAN;
    if (ret == 0) {
        // The text may come from anyone: a loop that never ends must not
        // stop the program that reads it.
        ek::expr::LoopBudget budget{EK_EXPR_MAX_ITERATIONS, false};
        value = ek::expr::evaluate(expr, constant_values, user_data, &budget);
        ek_expr_free(expr);
        if (budget.exceeded) {
            ek::expr::EvalLogContext log{&ek::expr::eval_class, 0, {}, log_level_offset, log_parent};
            ek_log(&log, EK_LOG_ERROR, "Loop limit of %d while() iterations reached in '%s'\n",
                   EK_EXPR_MAX_ITERATIONS, text);
            value = NAN;
            ret = EKERROR(EINVAL);
        }
    }
    if (result)
        *result = value;
    if (ret < 0)
        return ret;
    return std::isnan(value) ? EKERROR(EINVAL) : 0;
}

EK_API int ek_parse_expr(EKExpr **expr_out, const char *text, const char *const *constant_names,
                         const char *const *unary_names, const EKExprUnaryFunc *unary_funcs,
                         const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
                         int log_level_offset, void *log_parent)
{
    return ek_expr_parse(expr_out, text, constant_names, unary_names, unary_funcs, binary_names, binary_funcs,
                         log_level_offset, log_parent);
}

EK_API double ek_eval_expr(EKExpr *expr, const double *constant_values, void *user_data)
{
    return ek_expr_eval(expr, constant_values, user_data);
}

EK_API void ek_free_expr(EKExpr *expr)
{
    ek_expr_free(expr);
}

EK_API int ek_parse_and_eval_expr(double *result, const char *text, const char *const *constant_names,
                                  const double *constant_values, const char *const *unary_names,
                                  const EKExprUnaryFunc *unary_funcs, const char *const *binary_names,
                                  const EKExprBinaryFunc *binary_funcs, void *user_data, int log_level_offset,
                                  void *log_parent)
{
    return ek_expr_parse_and_eval(result, text, constant_names, constant_values, unary_names, unary_funcs,
                                  binary_names, binary_funcs, user_data, log_level_offset, log_parent);
}

}  // extern "C"
