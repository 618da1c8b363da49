// The compiled form of a parsed expression.
//
// The parser keeps no tree: it emits the nodes of the tree in the order the
// evaluator visits them, as the program of a small stack machine, one
// instruction per node (plus jumps around the arguments of the conditional
// and looping nodes). A node's sign, the factor 1 or -1 by which a unary
// minus multiplies its result, is folded into the number of a literal or the
// factor of a constant, and otherwise becomes a Scale instruction right after
// the node. An if or ifnot ends with a Scale of its own that the jump over
// its second argument skips, so its sign reaches the taken branch only.
//
// Because the program is flat, evaluating and freeing an expression never
// recurse, however long its text: a chain of a million '+' terms is a
// million instructions run by one loop.
#pragma once

#include <cstdint>

#include "ekutil/expr.h"
#include "internal/log_context.h"

namespace ek::expr {

// "top" is the topmost value of the stack, "push" adds one, "pop" removes it.
//
// End                       the result is top
// Literal                   push factor
// Constant                  push factor * constant_values[index]
// Scale                     top := factor * top
// MathFunc to Random        top := f(top)
// Mod to Gcd                b := pop, a := top, top := f(a, b)
// CallerFunc2               a := pop, b := top (b ran first), top := f(a, b)
// AddLiteral to PowLiteral  top := f(top, b), the second operand folded in: b = operand
// AddConstant to PowConstant  likewise with b = operand * constant_values[index]
// Pop                       pop (the first operand of ';')
// JumpIfZero                a := pop; if a == 0, push 0 and jump
// JumpIfNonZero             a := pop; if a != 0 (NaN too), push 0 and jump
// WhileTest                 a := pop; if a == 0, jump (out of the loop)
// WhileNext                 b := pop, top := b, jump (back to the condition)
//
// Jumps go by index instructions from their own position. The list is
// written once, for the enumeration and the evaluator's handler table.
#define EK_EXPR_OPS(X)                                                                                   \
    X(End) X(Literal) X(Constant) X(Scale)                                                               \
    X(MathFunc) X(CallerFunc1) X(Squish) X(Gauss) X(Ld) X(IsNan) X(Floor) X(Ceil) X(Trunc) X(Sqrt)       \
    X(Not) X(Random)                                                                                     \
    X(Mod) X(Max) X(Min) X(Eq) X(Gt) X(Gte) X(Pow) X(Mul) X(Div) X(Add) X(St) X(Hypot) X(Gcd)           \
    X(CallerFunc2)                                                                                       \
    X(AddLiteral) X(MulLiteral) X(DivLiteral) X(PowLiteral)                                              \
    X(AddConstant) X(MulConstant) X(DivConstant) X(PowConstant)                                          \
    X(Pop) X(JumpIfZero) X(JumpIfNonZero) X(WhileTest) X(WhileNext)

#define EK_EXPR_OP_NAME(name) name,
enum class Op : uint8_t { EK_EXPR_OPS(EK_EXPR_OP_NAME) };
#undef EK_EXPR_OP_NAME

struct Instruction {
    Op op;
    int32_t index;  // a constant's index, or a jump's distance
    double factor;  // Literal, Constant, Scale; WhileTest: iteration_cost() of its loop
    union {
        double (*math)(double);
        EKExprUnaryFunc unary;
        EKExprBinaryFunc binary;
        double operand;
    } function;
};

// The stack a program can need: each open sequence adds at most four values
// (sum, term, base of '^' and a pending argument), so EK_EXPR_MAX_DEPTH open
// sequences need at most this many; the parser checks every program.
inline constexpr uint32_t stack_limit = 4 * EK_EXPR_MAX_DEPTH + 4;

}  // namespace ek::expr

struct EKExpr {
    ek::expr::Instruction *program;  // ends with Op::End
    double vars[EK_EXPR_VARS];
};

namespace ek::expr {

// The context every message of the parser and of the text evaluation is
// logged on, laid out as the parser state that the "Eval" class describes to
// loggers: class, nesting budget, eight pointers (cursor, constant values and
// names, the function lists, user data), level adjustment and parent, so the
// last two sit where the class says (40 and 44 on 32-bit targets, 80 and 88
// on 64-bit ones). Only the class, the level and the parent are read through
// it; the parser keeps the rest itself.
struct EvalLogContext {
    const EKClass *cls;
    int depth_left_slot;
    const void *pointer_slots[8];
    int32_t log_level_offset;
    void *parent;
};

inline constexpr EKClass eval_class =
    ek::logging_class("Eval", offsetof(EvalLogContext, log_level_offset), offsetof(EvalLogContext, parent));
static_assert(sizeof(void *) != 4 || (eval_class.log_level_field == 40 && eval_class.parent_field == 44));

int parse(EKExpr **expr_out, const char *text, const char *const *constant_names, const char *const *unary_names,
          const EKExprUnaryFunc *unary_funcs, const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
          int log_level_offset, void *log_parent);

// What one iteration of a loop of the given number of instructions
// (condition, body and the loop's own) costs against a loop budget: one per
// started block of 16, so that the work a budget admits does not grow with
// the length of the text.
constexpr uint32_t iteration_block = EK_EXPR_ITERATION_OPERATIONS;
constexpr double iteration_cost(uint32_t instructions)
{
    return (instructions + iteration_block - 1) / iteration_block;
}

// The while() iterations an evaluation may still run (evaluate() with a null
// budget has no limit).
struct LoopBudget {
    uint32_t left;
    bool exceeded;  // a loop wanted one more: the evaluation stopped, its value NaN
};

double evaluate(EKExpr *expr, const double *constant_values, void *user_data, LoopBudget *budget);

}  // namespace ek::expr
