// Expression evaluation: one run over the program of src/internal/expr.h, without recursion.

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

// Each handler ends in a dispatch of its own where the compiler can take the
// address of a label: one indirect jump per handler predicts far better than
// the single jump of a switch. Elsewhere the same handlers form a switch.
#if defined(__GNUC__)
#define EK_THREADED 1
#else
#define EK_THREADED 0
#endif

double evaluate(EKExpr *expr, const double *constant_values, void *user_data, LoopBudget *budget)
{
    // The topmost value lives in top; the ones below it on the stack, whose
    // depth the parser bounded. stack[0] only receives the undefined top of
    // the empty stack on the first push.
    double stack[stack_limit + 1];
    double *below = stack;
    double top = 0;
    double *const vars = expr->vars;
    auto constant = [constant_values](int32_t index) { return constant_values ? constant_values[index] : NAN; };
    const Instruction *ip = expr->program;

#if EK_THREADED
#define EK_OP(name) &&op_##name,
    static constexpr void *handlers[] = {EK_EXPR_OPS(EK_OP)};
#undef EK_OP
#define EK_CASE(name) op_##name:
#define EK_DISPATCH() goto *handlers[static_cast<uint8_t>(ip->op)]
#define EK_NEXT()      \
    do {               \
        ++ip;          \
        EK_DISPATCH(); \
    } while (0)
    EK_DISPATCH();
#else
#define EK_CASE(name) case Op::name:
#define EK_NEXT()      \
    do {               \
        ++ip;          \
        goto dispatch; \
    } while (0)
dispatch:
    switch (ip->op) {
#endif
    EK_CASE(End)
        return top;
    EK_CASE(Literal)
        *++below = top;
        top = ip->factor;
        EK_NEXT();
    EK_CASE(Constant)
        *++below = top;
        top = ip->factor * constant(ip->index);
        EK_NEXT();
    EK_CASE(Scale)
        top = ip->factor * top;
        EK_NEXT();

    EK_CASE(MathFunc)
        top = ip->function.math(top);
        EK_NEXT();
    EK_CASE(CallerFunc1)
        top = ip->function.unary(user_data, top);
        EK_NEXT();
    EK_CASE(Squish)
        top = 1 / (1 + std::exp(4 * top));
        EK_NEXT();
    EK_CASE(Gauss)
        top = std::exp(top * (-top) * 0.5) / 2.5066282746310002;
        EK_NEXT();
    EK_CASE(Ld)
        top = vars[variable_index(top)];
        EK_NEXT();
    EK_CASE(IsNan)
        top = std::isnan(top) ? 1 : 0;
        EK_NEXT();
    EK_CASE(Floor)
        top = std::floor(top);
        EK_NEXT();
    EK_CASE(Ceil)
        top = std::ceil(top);
        EK_NEXT();
    EK_CASE(Trunc)
        top = std::trunc(top);
        EK_NEXT();
    EK_CASE(Sqrt)
        top = std::sqrt(top);
        EK_NEXT();
    EK_CASE(Not)
        top = top == 0 ? 1 : 0;
        EK_NEXT();
    EK_CASE(Random) {
        double &state = vars[variable_index(top)];
        const uint64_t next = random_state(state) * 1664525u + 1013904223u;
        state = static_cast<double>(next);
        top = state * 0x1p-64;
        EK_NEXT();
    }

#define EK_BINARY(name, expression) \
    EK_CASE(name) {                 \
        const double b = top;       \
        const double a = *below--;  \
        top = (expression);         \
        EK_NEXT();                  \
    }
#define EK_FOLDED(name, expression)                                  \
    EK_CASE(name##Literal) {                                         \
        const double b = ip->function.operand;                       \
        const double a = top;                                        \
        top = (expression);                                          \
        EK_NEXT();                                                   \
    }                                                                \
    EK_CASE(name##Constant) {                                        \
        const double b = ip->function.operand * constant(ip->index); \
        const double a = top;                                        \
        top = (expression);                                          \
        EK_NEXT();                                                   \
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
    EK_FOLDED(Add, a + b)
    EK_FOLDED(Mul, a * b)
    EK_FOLDED(Div, a / b)
    EK_FOLDED(Pow, std::pow(a, b))
#undef EK_BINARY
#undef EK_FOLDED
    EK_CASE(CallerFunc2) {
        const double a = top;
        const double b = *below--;
        top = ip->function.binary(user_data, a, b);
        EK_NEXT();
    }

    EK_CASE(Pop)
        top = *below--;
        EK_NEXT();
    EK_CASE(JumpIfZero)
        if (top == 0) {
            top = 0;
            ip += ip->index - 1;
        } else {
            top = *below--;
        }
        EK_NEXT();
    EK_CASE(JumpIfNonZero)
        if (top != 0) {
            top = 0;
            ip += ip->index - 1;
        } else {
            top = *below--;
        }
        EK_NEXT();
    EK_CASE(WhileTest) {
        const double condition = top;
        top = *below--;
        if (condition == 0) {
            ip += ip->index - 1;
        } else if (budget) {
            const auto cost = static_cast<uint32_t>(ip->factor);
            if (budget->left < cost) {
                budget->exceeded = true;
                return NAN;
            }
            budget->left -= cost;
        }
        EK_NEXT();
    }
    EK_CASE(WhileNext)
        --below;  // the result so far gives way to the body's value
        ip += ip->index - 1;
        EK_NEXT();
#if !EK_THREADED
    }
    return top;  // not reached: every program ends with End
#endif
#undef EK_CASE
#undef EK_NEXT
#undef EK_DISPATCH
}

}  // namespace ek::expr
