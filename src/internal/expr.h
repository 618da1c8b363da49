// The compiled form of a parsed expression.
//
// The parser does not keep a tree: it emits the nodes of the tree in the
// order the evaluator visits them, as the program of a small stack machine.
// Each node becomes exactly one instruction (its "root"), executed when the
// node's value is complete, whose factor is the node's sign (1 or -1; for a
// literal, the number itself). Conditional and looping nodes add jumps
// around their arguments. Because the program is flat, evaluating, checking
// and freeing an expression never recurse, however long the text: a chain of
// a million '+' terms is a million instructions run by one loop.
#pragma once

#include <cstdint>

#include "ekutil/expr.h"

namespace ek::expr {

enum class Op : uint8_t {
    End,            // the program's last instruction
    Literal,        // push factor
    Constant,       // push factor * constant_values[index]
    // Unary: top := factor * f(top)
    MathFunc, CallerFunc1, Squish, Gauss, Ld, IsNan, Floor, Ceil, Trunc, Sqrt, Not, Random,
    Scale,          // factor * top: the root of a signed sequence, if, ifnot or while
    // Binary: b := pop, a := top, top := factor * f(a, b)
    Mod, Max, Min, Eq, Gt, Gte, Pow, Mul, Div, Add, St, Hypot, Gcd,
    CallerFunc2,    // a := pop, b := top (b is evaluated first), top := factor * f(a, b)
    // Control
    Pop,            // discard top (the first operand of ';')
    JumpIfZero,     // pop a; if a == 0, push 0 and jump by index
    JumpIfNonZero,  // pop a; if a != 0 (NaN too), push 0 and jump by index
    WhileTest,      // pop a; if a == 0, jump by index (to the loop's Scale)
    WhileNext,      // b := pop, top := b, jump by index (back to the condition)
};

struct Instruction {
    Op op;
    // Constant: index into constant_values; jumps: offset from this
    // instruction to the next one to run.
    int32_t index;
    double factor;
    union {
        double (*math)(double);
        EKExprUnaryFunc unary;
        EKExprBinaryFunc binary;
    } function;
};

// The stack a program can need: each open sequence adds at most four values
// (sum, term, factor and a pending argument), so EK_EXPR_MAX_DEPTH sequences
// need at most this many; the parser checks every program against it.
inline constexpr uint32_t kStackLimit = 4 * EK_EXPR_MAX_DEPTH + 4;

}  // namespace ek::expr

struct EKExpr {
    ek::expr::Instruction *program;  // ends with Op::End
    double vars[EK_EXPR_VARS];
};

namespace ek::expr {

int parse(EKExpr **expr_out, const char *text, const char *const *constant_names, const char *const *unary_names,
          const EKExprUnaryFunc *unary_funcs, const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
          int log_level_offset, void *log_parent);

double evaluate(EKExpr *expr, const double *constant_values, void *user_data);

}  // namespace ek::expr
