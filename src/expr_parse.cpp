// Expression parsing: a recursive descent over a white-space-free copy of the
// text that emits the program of src/internal/expr.h as it goes.
//
// Recursion follows only the nesting of parentheses and argument lists,
// which the depth budget bounds; chains of operators at one level are loops.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "ekutil/error.h"
#include "ekutil/expr.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "internal/expr.h"
#include "internal/log_context.h"

namespace {

using ek::expr::Instruction;
using ek::expr::Op;
using ek::expr::EvalLogContext;
using ek::expr::eval_class;

// A growable program that releases itself unless handed over.
class Program {
public:
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program() { ek_free(data_); }

    uint32_t size() const { return size_; }
    Instruction &operator[](uint32_t i) { return data_[i]; }
    Instruction &back() { return data_[size_ - 1]; }

    bool emit(Op op, double factor = 1.0) { return insert(size_, op, factor); }

    // Inserts an instruction before position at, moving the rest up.
    bool insert(uint32_t at, Op op, double factor = 1.0)
    {
        if (size_ == capacity_ && !grow())
            return false;
        std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(Instruction));
        data_[at] = Instruction{op, 0, factor, {nullptr}};
        ++size_;
        return true;
    }

    void truncate(uint32_t size) { size_ = size; }

    // Swaps the adjacent pieces [begin, middle) and [middle, size()). Jumps
    // are relative and never leave their piece, so they stay valid.
    void swap_tail(uint32_t begin, uint32_t middle) { std::rotate(data_ + begin, data_ + middle, data_ + size_); }

    // Hands the block (trimmed to size) to the caller.
    Instruction *release()
    {
        Instruction *data = data_;
        if (auto *trimmed = static_cast<Instruction *>(ek_realloc(data_, size_ * sizeof(Instruction))))
            data = trimmed;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return data;
    }

private:
    bool grow()
    {
        const uint64_t capacity = capacity_ ? 2 * uint64_t{capacity_} : 16;
        if (capacity * sizeof(Instruction) > UINT32_MAX)
            return false;
        auto *data = static_cast<Instruction *>(ek_realloc(data_, static_cast<uint32_t>(capacity * sizeof(Instruction))));
        if (!data)
            return false;
        data_ = data;
        capacity_ = static_cast<uint32_t>(capacity);
        return true;
    }

    Instruction *data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// What one parsed piece of the text emitted: the instructions from begin to
// the end of the program. The last of them computes the value of its root
// node, unless the piece is a sequence, whose root has no instruction of its
// own.
struct Fragment {
    uint32_t begin;
    uint32_t stack_need;  // values on the stack while it runs, its result included
    bool valid;           // every node has the arguments its kind requires
    bool root_is_virtual;
};

struct Parser {
    // First, so that the parser state is the context its messages are logged on.
    EvalLogContext log;
    int depth_left;
    const char *cursor;
    const char *const *constant_names;
    const char *const *unary_names;
    const EKExprUnaryFunc *unary_funcs;
    const char *const *binary_names;
    const EKExprBinaryFunc *binary_funcs;
    Program program;
};

constexpr bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The run of name characters at text. A name made of name characters only
// (every built-in one) matches at text exactly when it equals this word.
std::string_view word_at(const char *text)
{
    size_t n = 0;
    while (is_name_char(text[n]))
        ++n;
    return {text, n};
}

// Whether text begins with name, followed by no name character; *length
// receives the name's length.
bool name_matches(const char *text, const char *name, size_t *length = nullptr)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(text, name, n) != 0 || is_name_char(text[n]))
        return false;
    if (length)
        *length = n;
    return true;
}

enum class Shape : uint8_t { Unary, Binary, Swapped, If, IfNot, While };

struct Builtin {
    std::string_view name;
    Shape shape;
    Op op;
    double (*math)(double);
};

#define EK_MATH(name)                                          \
    Builtin                                                    \
    {                                                          \
        #name, Shape::Unary, Op::MathFunc,                     \
            [](double x) { return std::name(x); }              \
    }

// In the order they are tried; a built-in name hides a caller's.
constexpr Builtin builtins[] = {
    EK_MATH(sinh), EK_MATH(cosh), EK_MATH(tanh), EK_MATH(sin), EK_MATH(cos), EK_MATH(tan),
    EK_MATH(atan), EK_MATH(asin), EK_MATH(acos), EK_MATH(exp), EK_MATH(log),
    {"abs", Shape::Unary, Op::MathFunc, [](double x) { return std::fabs(x); }},
    {"squish", Shape::Unary, Op::Squish, nullptr},
    {"gauss", Shape::Unary, Op::Gauss, nullptr},
    {"mod", Shape::Binary, Op::Mod, nullptr},
    {"max", Shape::Binary, Op::Max, nullptr},
    {"min", Shape::Binary, Op::Min, nullptr},
    {"eq", Shape::Binary, Op::Eq, nullptr},
    {"gte", Shape::Binary, Op::Gte, nullptr},
    {"gt", Shape::Binary, Op::Gt, nullptr},
    // lte(a, b) is gte(b, a) and lt(a, b) is gt(b, a); the swapped
    // arguments also run in that order, the one written second first.
    {"lte", Shape::Swapped, Op::Gte, nullptr},
    {"lt", Shape::Swapped, Op::Gt, nullptr},
    {"ld", Shape::Unary, Op::Ld, nullptr},
    {"isnan", Shape::Unary, Op::IsNan, nullptr},
    {"st", Shape::Binary, Op::St, nullptr},
    {"while", Shape::While, Op::WhileTest, nullptr},
    {"floor", Shape::Unary, Op::Floor, nullptr},
    {"ceil", Shape::Unary, Op::Ceil, nullptr},
    {"trunc", Shape::Unary, Op::Trunc, nullptr},
    {"sqrt", Shape::Unary, Op::Sqrt, nullptr},
    {"not", Shape::Unary, Op::Not, nullptr},
    {"pow", Shape::Binary, Op::Pow, nullptr},
    {"random", Shape::Unary, Op::Random, nullptr},
    {"hypot", Shape::Binary, Op::Hypot, nullptr},
    {"gcd", Shape::Binary, Op::Gcd, nullptr},
    {"if", Shape::If, Op::JumpIfZero, nullptr},
    {"ifnot", Shape::IfNot, Op::JumpIfNonZero, nullptr},
};

#undef EK_MATH

struct BuiltinConstant {
    std::string_view name;
    double value;
};

constexpr BuiltinConstant builtin_constants[] = {
    {"E", 2.718281828459045},
    {"PI", 3.141592653589793},
    {"PHI", 1.618033988749895},
};

constexpr int no_memory = EKERROR(ENOMEM);
constexpr int invalid = EKERROR(EINVAL);

int parse_sequence(Parser &p, Fragment &out);

// Emits the arithmetic operator op over the two pieces before it. When the
// second is a lone literal or constant, it is folded into the operator's
// instruction, which saves one dispatch at every evaluation and computes the
// same values.
bool emit_operator(Parser &p, Op op, const Fragment &second)
{
    Program &program = p.program;
    if (program.size() - second.begin == 1) {
        Instruction &b = program.back();
        if (b.op == Op::Literal || b.op == Op::Constant) {
            const bool literal = b.op == Op::Literal;
            switch (op) {
            case Op::Add: b.op = literal ? Op::AddLiteral : Op::AddConstant; break;
            case Op::Mul: b.op = literal ? Op::MulLiteral : Op::MulConstant; break;
            case Op::Div: b.op = literal ? Op::DivLiteral : Op::DivConstant; break;
            default: b.op = literal ? Op::PowLiteral : Op::PowConstant; break;
            }
            b.function.operand = b.factor;
            return true;
        }
    }
    return program.emit(op);
}

// Multiplies the result of f's root node by sign.
int apply_sign(Parser &p, Fragment &f, double sign)
{
    if (sign == 1.0)
        return 0;
    Program &program = p.program;
    const Op last = program.back().op;
    // The last instruction is f's root unless f is a sequence.
    if (!f.root_is_virtual && (last == Op::Literal || last == Op::Constant || last == Op::Scale)) {
        program.back().factor *= sign;
        return 0;
    }
    if (!program.emit(Op::Scale, sign))
        return no_memory;
    f.root_is_virtual = false;
    return 0;
}

// Emits the call node of the function named at start, its arguments already
// emitted (second, when present, after first).
int finish_call(Parser &p, const char *start, Fragment first, const Fragment *second, Fragment &out)
{
    const Builtin *builtin = nullptr;
    Builtin caller{};
    const std::string_view word = word_at(start);
    for (const Builtin &b : builtins) {
        if (b.name == word) {
            builtin = &b;
            break;
        }
    }
    EKExprUnaryFunc unary = nullptr;
    EKExprBinaryFunc binary = nullptr;
    if (!builtin && p.unary_names && p.unary_funcs) {
        for (size_t i = 0; p.unary_names[i]; ++i) {
            if (p.unary_funcs[i] && name_matches(start, p.unary_names[i])) {
                unary = p.unary_funcs[i];
                caller = Builtin{{}, Shape::Unary, Op::CallerFunc1, nullptr};
                builtin = &caller;
                break;
            }
        }
    }
    if (!builtin && p.binary_names && p.binary_funcs) {
        for (size_t i = 0; p.binary_names[i]; ++i) {
            if (p.binary_funcs[i] && name_matches(start, p.binary_names[i])) {
                binary = p.binary_funcs[i];
                // A caller's two-argument function gets its second argument
                // evaluated before its first.
                caller = Builtin{{}, Shape::Swapped, Op::CallerFunc2, nullptr};
                builtin = &caller;
                break;
            }
        }
    }
    if (!builtin) {
        ek_log(&p.log, EK_LOG_ERROR, "Unknown function in '%s'\n", start);
        return invalid;
    }

    Program &program = p.program;
    out = Fragment{first.begin, first.stack_need, first.valid, false};
    if (builtin->shape == Shape::Unary) {
        // A second argument of a one-argument function is never examined or
        // evaluated: drop it.
        if (second)
            program.truncate(second->begin);
        if (!program.emit(builtin->op))
            return no_memory;
        program.back().function.math = builtin->math;
        if (builtin->op == Op::CallerFunc1)
            program.back().function.unary = unary;
        return 0;
    }
    if (!second) {
        // Caught by the check after parsing; the program is never run.
        out.valid = false;
        return 0;
    }
    out.valid = first.valid && second->valid;
    const uint32_t need_first = first.stack_need, need_second = second->stack_need;
    switch (builtin->shape) {
    case Shape::Binary:
        out.stack_need = std::max(need_first, need_second + 1);
        if (!program.emit(builtin->op))
            return no_memory;
        return 0;
    case Shape::Swapped:
        out.stack_need = std::max(need_second, need_first + 1);
        program.swap_tail(first.begin, second->begin);
        if (!program.emit(builtin->op))
            return no_memory;
        program.back().function.binary = binary;
        return 0;
    case Shape::If:
    case Shape::IfNot: {
        // first, jump over the second argument and the Scale (leaving 0)
        // unless the condition holds, second, Scale: the node's sign.
        out.stack_need = std::max(need_first, need_second);
        const uint32_t jump = second->begin;
        if (!program.insert(jump, builtin->op) || !program.emit(Op::Scale))
            return no_memory;
        program[jump].index = static_cast<int32_t>(program.size() - jump);
        return 0;
    }
    case Shape::While: {
        // NaN (the result so far), the condition, WhileTest (leave when it
        // is 0), the body, WhileNext (store the body's value as the result
        // and go back to the condition).
        out.stack_need = 1 + std::max(need_first, need_second);
        if (!program.insert(first.begin, Op::Literal, std::nan("")))
            return no_memory;
        const uint32_t condition = first.begin + 1;
        const uint32_t test = second->begin + 1;
        if (!program.insert(test, Op::WhileTest) || !program.emit(Op::WhileNext))
            return no_memory;
        const uint32_t next = program.size() - 1;
        program[test].index = static_cast<int32_t>(next + 1 - test);
        program[next].index = static_cast<int32_t>(condition) - static_cast<int32_t>(next);
        program[test].factor = ek::expr::iteration_cost(next + 1 - condition);
        return 0;
    }
    case Shape::Unary:
        break;
    }
    return 0;
}

int parse_primary(Parser &p, Fragment &out)
{
    const char *start = p.cursor;
    Program &program = p.program;
    out = Fragment{program.size(), 1, true, false};

    char *number_end;
    const double number = ek_strtod(start, &number_end);
    if (number_end != start) {
        p.cursor = number_end;
        return program.emit(Op::Literal, number) ? 0 : no_memory;
    }

    size_t length;
    if (p.constant_names) {
        for (size_t i = 0; p.constant_names[i]; ++i) {
            if (name_matches(start, p.constant_names[i], &length)) {
                p.cursor = start + length;
                if (!program.emit(Op::Constant))
                    return no_memory;
                program.back().index = static_cast<int32_t>(i);
                return 0;
            }
        }
    }
    const std::string_view word = word_at(start);
    for (const BuiltinConstant &c : builtin_constants) {
        if (c.name == word) {
            p.cursor = start + word.size();
            return program.emit(Op::Literal, c.value) ? 0 : no_memory;
        }
    }

    const char *open = std::strchr(start, '(');
    if (!open) {
        ek_log(&p.log, EK_LOG_ERROR, "Undefined constant or missing '(' in '%s'\n", start);
        return invalid;
    }
    p.cursor = open + 1;

    if (open == start) {
        if (int ret = parse_sequence(p, out))
            return ret;
        if (*p.cursor != ')') {
            ek_log(&p.log, EK_LOG_ERROR, "Missing ')' in '%s'\n", start);
            return invalid;
        }
        ++p.cursor;
        return 0;
    }

    Fragment first, second;
    if (int ret = parse_sequence(p, first))
        return ret;
    bool has_second = false;
    if (*p.cursor == ',') {
        ++p.cursor;
        if (int ret = parse_sequence(p, second))
            return ret;
        has_second = true;
    }
    if (*p.cursor != ')') {
        ek_log(&p.log, EK_LOG_ERROR, "Missing ')' or too many args in '%s'\n", start);
        return invalid;
    }
    ++p.cursor;
    return finish_call(p, start, first, has_second ? &second : nullptr, out);
}

// An optional single '+' or '-'.
double read_sign(Parser &p)
{
    const char c = *p.cursor;
    if (c != '+' && c != '-')
        return 1.0;
    ++p.cursor;
    return c == '-' ? -1.0 : 1.0;
}

// Emits the binary operator op after its right operand (already emitted
// behind out, its left one) and makes out the fragment of the whole.
bool join_operand(Parser &p, Op op, Fragment &out, const Fragment &right)
{
    if (!emit_operator(p, op, right))
        return false;
    out.stack_need = std::max(out.stack_need, right.stack_need + 1);
    out.valid = out.valid && right.valid;
    out.root_is_virtual = false;
    return true;
}

int parse_factor(Parser &p, Fragment &out)
{
    const double sign = read_sign(p);
    if (int ret = parse_primary(p, out))
        return ret;
    while (*p.cursor == '^') {
        ++p.cursor;
        const double exponent_sign = read_sign(p);
        Fragment exponent;
        if (int ret = parse_primary(p, exponent))
            return ret;
        if (int ret = apply_sign(p, exponent, exponent_sign))
            return ret;
        if (!join_operand(p, Op::Pow, out, exponent))
            return no_memory;
    }
    return apply_sign(p, out, sign);
}

int parse_term(Parser &p, Fragment &out)
{
    if (int ret = parse_factor(p, out))
        return ret;
    while (*p.cursor == '*' || *p.cursor == '/') {
        const Op op = *p.cursor++ == '*' ? Op::Mul : Op::Div;
        Fragment next;
        if (int ret = parse_factor(p, next))
            return ret;
        if (!join_operand(p, op, out, next))
            return no_memory;
    }
    return 0;
}

int parse_sum(Parser &p, Fragment &out)
{
    if (int ret = parse_term(p, out))
        return ret;
    // The '+' or '-' stays in the text: it is the sign of the next term's
    // first factor, so a-b is a + (-b).
    while (*p.cursor == '+' || *p.cursor == '-') {
        Fragment next;
        if (int ret = parse_term(p, next))
            return ret;
        if (!join_operand(p, Op::Add, out, next))
            return no_memory;
    }
    return 0;
}

int parse_sequence(Parser &p, Fragment &out)
{
    if (p.depth_left <= 0)
        return invalid;
    --p.depth_left;
    if (int ret = parse_sum(p, out))
        return ret;
    while (*p.cursor == ';') {
        ++p.cursor;
        // The first operand runs for its effects only.
        if (!p.program.emit(Op::Pop))
            return no_memory;
        Fragment next;
        if (int ret = parse_sum(p, next))
            return ret;
        out.stack_need = std::max(out.stack_need, next.stack_need);
        out.valid = out.valid && next.valid;
        out.root_is_virtual = true;
    }
    ++p.depth_left;
    return 0;
}

}  // namespace

namespace ek::expr {

int parse(EKExpr **expr_out, const char *text, const char *const *constant_names, const char *const *unary_names,
          const EKExprUnaryFunc *unary_funcs, const char *const *binary_names, const EKExprBinaryFunc *binary_funcs,
          int log_level_offset, void *log_parent)
{
    if (!expr_out || !text)
        return invalid;
    const size_t length = std::strlen(text);
    if (length >= UINT32_MAX)
        return no_memory;
    char *copy = static_cast<char *>(ek_malloc(static_cast<uint32_t>(length + 1)));
    if (!copy)
        return no_memory;
    char *end = copy;
    for (const char *c = text; *c; ++c)
        if (!std::isspace(static_cast<unsigned char>(*c)))
            *end++ = *c;
    *end = '\0';

    Parser p{{&eval_class, 0, {}, log_level_offset, log_parent},
             EK_EXPR_MAX_DEPTH,
             copy,
             constant_names,
             unary_names,
             unary_funcs,
             binary_names,
             binary_funcs,
             {}};
    Fragment root;
    int ret = parse_sequence(p, root);
    if (!ret && *p.cursor) {
        ek_log(&p.log, EK_LOG_ERROR, "Invalid chars '%s' at the end of expression '%s'\n", p.cursor, text);
        ret = invalid;
    }
    // The depth budget bounds the stack; the test guards that reasoning.
    if (!ret && (!root.valid || root.stack_need > stack_limit))
        ret = invalid;
    if (!ret && !p.program.emit(Op::End))
        ret = no_memory;
    if (!ret) {
        auto *expr = static_cast<EKExpr *>(ek_mallocz(sizeof(EKExpr)));
        if (expr) {
            expr->program = p.program.release();
            *expr_out = expr;
        } else {
            ret = no_memory;
        }
    }
    ek_free(copy);
    return ret;
}

}  // namespace ek::expr
