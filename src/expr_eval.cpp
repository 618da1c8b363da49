// Expression evaluation: one loop over the program of src/internal/expr.h.

#include <cmath>
#include <cstdint>

#include "ekutil/expr.h"
#include "ekutil/mathematics.h"
#include "internal/expr.h"

namespace {

using ek::expr::Instruction;
using ek::expr::Op;

// Variable number x: truncated toward zero and clamped to 0..9; NaN selects 0.
inline int variable_index(double x)
{
    if (!(x >= 1.0))
        return 0;
    if (x >= EK_EXPR_VARS - 1)
        return EK_EXPR_VARS - 1;
    return static_cast<int>(x);
}

// x truncated toward zero to a signed 64-bit integer, saturating; NaN is 0.
inline int64_t to_int64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 0x1p63)
        return INT64_MAX;
    if (x <= -0x1p63)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// The generator state held by a variable: its value truncated toward zero
// and taken modulo 2^64 (so negative states wrap as two's complement); NaN
// and infinities give 0.
inline uint64_t random_state(double x)
{
    if (!std::isfinite(x))
        return 0;
    if (std::fabs(x) < 0x1p63)
        return static_cast<uint64_t>(static_cast<int64_t>(x));
    // Here x is an integer; the remainder and its correction are exact.
    double r = std::fmod(x, 0x1p64);
    if (r < 0)
        r += 0x1p64;
    return r >= 0x1p63 ? static_cast<uint64_t>(r - 0x1p63) + (uint64_t{1} << 63) : static_cast<uint64_t>(r);
}

}  // namespace

namespace ek::expr {

double evaluate(EKExpr *expr, const double *constant_values, void *user_data)
{
    // The parser proved that no program needs more; stack[0] is never used,
    // so that top can start below the first value.
    double stack[kStackLimit + 1];
    double *top = stack;  // the topmost value
    double *const vars = expr->vars;

    for (const Instruction *ip = expr->program;; ++ip) {
        const double v = ip->factor;
        switch (ip->op) {
        case Op::End:
            return *top;
        case Op::Literal:
            *++top = v;
            break;
        case Op::Constant:
            *++top = v * (constant_values ? constant_values[ip->index] : NAN);
            break;

        case Op::MathFunc:
            *top = v * ip->function.math(*top);
            break;
        case Op::CallerFunc1:
            *top = v * ip->function.unary(user_data, *top);
            break;
        case Op::Squish:
            *top = v * (1 / (1 + std::exp(4 * *top)));
            break;
        case Op::Gauss: {
            const double a = *top;
            *top = v * (std::exp(a * (-a) * 0.5) / 2.5066282746310002);
            break;
        }
        case Op::Ld:
            *top = v * vars[variable_index(*top)];
            break;
        case Op::IsNan:
            *top = v * (std::isnan(*top) ? 1 : 0);
            break;
        case Op::Floor:
            *top = v * std::floor(*top);
            break;
        case Op::Ceil:
            *top = v * std::ceil(*top);
            break;
        case Op::Trunc:
            *top = v * std::trunc(*top);
            break;
        case Op::Sqrt:
            *top = v * std::sqrt(*top);
            break;
        case Op::Not:
            *top = v * (*top == 0 ? 1 : 0);
            break;
        case Op::Random: {
            double &state = vars[variable_index(*top)];
            const uint64_t next = random_state(state) * 1664525u + 1013904223u;
            state = static_cast<double>(next);
            *top = v * (state * 0x1p-64);
            break;
        }
        case Op::Scale:
            *top = v * *top;
            break;

#define EK_BINARY(name, expression)       \
    case Op::name: {                      \
        const double b = *top--;          \
        const double a = *top;            \
        *top = v * (expression);          \
        break;                            \
    }
        EK_BINARY(Mod, a - b * std::floor(a / b))
        EK_BINARY(Max, a > b ? a : b)
        EK_BINARY(Min, b > a ? a : b)
        EK_BINARY(Eq, a == b ? 1 : 0)
        EK_BINARY(Gt, a > b ? 1 : 0)
        EK_BINARY(Gte, a >= b ? 1 : 0)
        EK_BINARY(Pow, std::pow(a, b))
        EK_BINARY(Mul, a * b)
        EK_BINARY(Div, a / b)
        EK_BINARY(Add, a + b)
        EK_BINARY(St, vars[variable_index(a)] = b)
        EK_BINARY(Hypot, std::hypot(a, b))
        EK_BINARY(Gcd, static_cast<double>(ek_gcd(to_int64(a), to_int64(b))))
#undef EK_BINARY
        case Op::CallerFunc2: {
            const double a = *top--;
            const double b = *top;
            *top = v * ip->function.binary(user_data, a, b);
            break;
        }

        case Op::Pop:
            --top;
            break;
        case Op::JumpIfZero:
            if (*top == 0) {
                *top = 0;
                ip += ip->index - 1;
            } else {
                --top;
            }
            break;
        case Op::JumpIfNonZero:
            if (*top != 0) {
                *top = 0;
                ip += ip->index - 1;
            } else {
                --top;
            }
            break;
        case Op::WhileTest:
            if (*top-- == 0)
                ip += ip->index - 1;
            break;
        case Op::WhileNext: {
            const double b = *top--;
            *top = b;
            ip += ip->index - 1;
            break;
        }
        }
    }
}

}  // namespace ek::expr
