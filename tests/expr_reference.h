// A plain tree-building parser and recursive evaluator written straight from
// the language's rules, with no attention to speed or to long texts: the
// library's compiled programs are compared with it on generated expressions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ekutil/expr.h"
#include "ekutil/mathematics.h"

namespace reference {

// The kinds that need only one operand are listed in Parser::check(); adding such a kind means
// adding it there too, or it will demand two.
enum Kind {
    LITERAL, CONSTANT, MATH, FUNC1, FUNC2, SQUISH, GAUSS, LD, ISNAN, MOD, MAX, MIN, EQ, GT, GTE, POW, MUL, DIV,
    ADD, SEQUENCE, ST, WHILE, FLOOR, CEIL, TRUNC, SQRT, NOT, RANDOM, HYPOT, GCD, IF, IFNOT,
};

// value multiplies the result of whatever the node computes, which is how signs are stored without
// a negation kind; for a LITERAL it is the number itself. index selects a constant or host
// function, and math is set for MATH nodes only.
struct Node {
    Kind kind = LITERAL;
    double value = 1;
    int index = 0;
    double (*math)(double) = nullptr;
    std::unique_ptr<Node> a, b;
};
using Tree = std::unique_ptr<Node>;

// Names and functions are parallel arrays: unary[i] names unary_funcs[i], and likewise for binary.
// The parser reads the names and stores i, and the evaluator calls through i, so both must be
// given the same order.
struct Vocabulary {
    std::vector<std::string> constants, unary, binary;
    std::vector<EKExprUnaryFunc> unary_funcs;
    std::vector<EKExprBinaryFunc> binary_funcs;
};

// Recursive descent, from loosest to tightest: sequence, sum, term, factor, primary. A null tree
// means failure and is passed straight up. An object serves one parse() call, because neither the
// position nor, after a failure, the depth is reset. The vocabulary is held by reference and must
// outlive the parser.
class Parser {
public:
    Parser(const char *text, const Vocabulary &vocabulary) : vocabulary_(vocabulary)
    {
        // Whitespace is dropped even inside numbers and names, so "1 2" is read as "12".
        for (; *text; ++text)
            if (!std::isspace(static_cast<unsigned char>(*text)))
                text_ += *text;
        // Taken only once text_ is complete, since appending could move its buffer.
        s_ = text_.c_str();
    }

    // The tree, or null for any failure.
    Tree parse()
    {
        Tree t = sequence();
        // Text left over after a complete sequence is a failure, as is a call with too few
        // operands.
        if (!t || *s_ || !check(t.get()))
            return nullptr;
        return t;
    }

private:
    static Tree node(Kind kind, Tree a = nullptr, Tree b = nullptr)
    {
        Tree n(new Node);
        n->kind = kind;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    static bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    // Compares at start_, not s_. The character after the name must end it, so "sin" does not
    // match "sinh(", and the order of the name tables does not matter for such prefixes.
    bool matches(const std::string &name) const
    {
        return std::strncmp(start_, name.c_str(), name.size()) == 0 && !name_char(start_[name.size()]);
    }

    // Parentheses and function arguments come back through here, so counting depth here bounds the
    // nesting. Failure returns may skip the increment because they abandon the whole parse.
    Tree sequence()
    {
        if (depth_ <= 0)
            return nullptr;
        --depth_;
        Tree t = sum();
        while (t && *s_ == ';') {
            ++s_;
            Tree r = sum();
            if (!r)
                return nullptr;
            t = node(SEQUENCE, std::move(t), std::move(r));
        }
        ++depth_;
        return t;
    }
    Tree sum()
    {
        Tree t = term();
        // The operator is left unread for factor() to take as a sign, so subtraction is the
        // addition of a negated term: "5-2*3" becomes ADD(5, MUL(2, 3) with its left literal
        // negated), which is 5 + -6 = -1.
        while (t && (*s_ == '+' || *s_ == '-')) {
            Tree r = term();
            if (!r)
                return nullptr;
            t = node(ADD, std::move(t), std::move(r));
        }
        return t;
    }
    Tree term()
    {
        Tree t = factor();
        // Looping groups to the left: "8/4/2" is (8/4)/2 = 1.
        while (t && (*s_ == '*' || *s_ == '/')) {
            const Kind kind = *s_++ == '*' ? MUL : DIV;
            Tree r = factor();
            if (!r)
                return nullptr;
            t = node(kind, std::move(t), std::move(r));
        }
        return t;
    }
    double sign()
    {
        if (*s_ != '+' && *s_ != '-')
            return 1;
        return *s_++ == '-' ? -1 : 1;
    }
    // The leading sign covers the whole power while an exponent's sign covers only that exponent:
    // "-2^2" is -4 and "2^-1" is 0.5. Powers group to the left, so "2^3^2" is (2^3)^2 = 64.
    Tree factor()
    {
        const double leading = sign();
        Tree t = primary();
        while (t && *s_ == '^') {
            ++s_;
            const double exponent_sign = sign();
            Tree e = primary();
            if (!e)
                return nullptr;
            e->value *= exponent_sign;
            t = node(POW, std::move(t), std::move(e));
        }
        // Multiplied rather than assigned, because a parenthesised tree may already carry a sign
        // or a literal's number.
        if (t)
            t->value *= leading;
        return t;
    }
    Tree primary()
    {
        const char *start = s_;
        char *end;
        const double number = ek_strtod(start, &end);
        if (end != start) {
            s_ = end;
            Tree t = node(LITERAL);
            t->value = number;
            return t;
        }
        start_ = start;
        // Host constants are tried before the built-in ones and therefore hide a built-in of the
        // same name.
        for (size_t i = 0; i < vocabulary_.constants.size(); ++i) {
            if (matches(vocabulary_.constants[i])) {
                s_ += vocabulary_.constants[i].size();
                Tree t = node(CONSTANT);
                t->index = static_cast<int>(i);
                return t;
            }
        }
        static const std::pair<const char *, double> builtin_constants[] = {
            {"E", 2.718281828459045}, {"PI", 3.141592653589793}, {"PHI", 1.618033988749895}};
        for (const auto &[name, value] : builtin_constants) {
            if (matches(name)) {
                s_ += std::strlen(name);
                Tree t = node(LITERAL);
                t->value = value;
                return t;
            }
        }
        // The name before the parenthesis is not looked up until the arguments have been parsed;
        // call() rejects an unknown one.
        const char *open = std::strchr(start, '(');
        if (!open)
            return nullptr;
        s_ = open + 1;
        if (open == start) {
            Tree t = sequence();
            if (!t || *s_ != ')')
                return nullptr;
            ++s_;
            return t;
        }
        Tree a = sequence(), b;
        if (!a)
            return nullptr;
        if (*s_ == ',') {
            ++s_;
            if (!(b = sequence()))
                return nullptr;
        }
        if (*s_ != ')')
            return nullptr;
        ++s_;
        // Parsing the arguments ran primary() again and moved start_, so it is put back to this
        // call's name for the lookups in call().
        start_ = start;
        return call(std::move(a), std::move(b));
    }

    // Built-in functions are tried before host functions, the reverse of the order for constants.
    // Operand counts are not judged here but in check().
    Tree call(Tree a, Tree b)
    {
        static const std::pair<const char *, double (*)(double)> math[] = {
            {"sinh", [](double x) { return std::sinh(x); }}, {"cosh", [](double x) { return std::cosh(x); }},
            {"tanh", [](double x) { return std::tanh(x); }}, {"sin", [](double x) { return std::sin(x); }},
            {"cos", [](double x) { return std::cos(x); }},   {"tan", [](double x) { return std::tan(x); }},
            {"atan", [](double x) { return std::atan(x); }}, {"asin", [](double x) { return std::asin(x); }},
            {"acos", [](double x) { return std::acos(x); }}, {"exp", [](double x) { return std::exp(x); }},
            {"log", [](double x) { return std::log(x); }},   {"abs", [](double x) { return std::fabs(x); }},
        };
        for (const auto &[name, f] : math) {
            if (matches(name)) {
                Tree t = node(MATH, std::move(a), std::move(b));
                t->math = f;
                return t;
            }
        }
        // lte(a, b) = gte(b, a) and lt(a, b) = gt(b, a): the operands swap.
        static const std::pair<const char *, Kind> named[] = {
            {"squish", SQUISH}, {"gauss", GAUSS}, {"mod", MOD},     {"max", MAX},       {"min", MIN},
            {"eq", EQ},         {"gte", GTE},     {"gt", GT},       {"lte", GTE},       {"lt", GT},
            {"ld", LD},         {"isnan", ISNAN}, {"st", ST},       {"while", WHILE},   {"floor", FLOOR},
            {"ceil", CEIL},     {"trunc", TRUNC}, {"sqrt", SQRT},   {"not", NOT},       {"pow", POW},
            {"random", RANDOM}, {"hypot", HYPOT}, {"gcd", GCD},     {"if", IF},         {"ifnot", IFNOT},
        };
        for (const auto &[name, kind] : named) {
            if (matches(name)) {
                // lt(1, 2) becomes GT(2, 1). The evaluator runs a first, so the argument written
                // second is evaluated first. With a single argument the swap leaves a null, which
                // check() rejects.
                if (!std::strcmp(name, "lte") || !std::strcmp(name, "lt"))
                    std::swap(a, b);
                return node(kind, std::move(a), std::move(b));
            }
        }
        for (size_t i = 0; i < vocabulary_.unary.size(); ++i) {
            if (matches(vocabulary_.unary[i])) {
                Tree t = node(FUNC1, std::move(a), std::move(b));
                t->index = static_cast<int>(i);
                return t;
            }
        }
        for (size_t i = 0; i < vocabulary_.binary.size(); ++i) {
            if (matches(vocabulary_.binary[i])) {
                Tree t = node(FUNC2, std::move(a), std::move(b));
                t->index = static_cast<int>(i);
                return t;
            }
        }
        return nullptr;
    }

    // Makes sure the evaluator never follows a null operand. One-operand kinds ignore a second
    // argument: it had to parse, but it is neither checked nor evaluated.
    static bool check(const Node *n)
    {
        switch (n->kind) {
        case LITERAL:
        case CONSTANT:
            return true;
        case MATH: case FUNC1: case SQUISH: case GAUSS: case LD: case ISNAN: case FLOOR: case CEIL: case TRUNC:
        case SQRT: case NOT: case RANDOM:
            return n->a && check(n->a.get());
        default:
            return n->a && n->b && check(n->a.get()) && check(n->b.get());
        }
    }

    const Vocabulary &vocabulary_;
    std::string text_;
    // The next unread character of text_.
    const char *s_;
    // Where the name being looked up begins; matches() reads it.
    const char *start_ = nullptr;
    // Nesting levels still allowed.
    int depth_ = EK_EXPR_MAX_DEPTH;
};

// Maps any value to a variable index from 0 to 9: 3.7 gives 3, while NaN and negatives give 0. The
// range tests come before the cast, which is undefined for values that int cannot hold.
inline int variable(double x)
{
    if (std::isnan(x) || x < 0)
        return 0;
    return x > 9 ? 9 : static_cast<int>(x);
}

// Saturating conversion. The upper test uses 2^63 because INT64_MAX has no exact double, and a
// cast from 2^63 upwards would be undefined.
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

// Walks a tree accepted by Parser::parse(). vars starts at zero and lasts as long as the object,
// so a second eval() sees what the first one stored; use a new evaluator for a fresh start.
struct Evaluator {
    const Vocabulary &vocabulary;
    const double *constants;
    void *user_data;
    double vars[EK_EXPR_VARS] = {};

    double eval(const Node *n)
    {
        const double v = n->value;
        // Each call of a or b evaluates the operand again, side effects included. Cases that need
        // a value twice keep it in a local, and conditional kinds call only what they need.
        auto a = [&] { return eval(n->a.get()); };
        auto b = [&] { return eval(n->b.get()); };
        switch (n->kind) {
        case LITERAL: return v;
        case CONSTANT: return v * constants[n->index];
        case MATH: return v * n->math(a());
        case FUNC1: return v * vocabulary.unary_funcs[n->index](user_data, a());
        case FUNC2: {
            // The second argument is evaluated first. The separate statement fixes the order,
            // which shows when the arguments store variables or draw random numbers.
            const double second = b();
            return v * vocabulary.binary_funcs[n->index](user_data, a(), second);
        }
        case SQUISH: return v * (1 / (1 + std::exp(4 * a())));
        case GAUSS: {
            const double x = a();
            return v * (std::exp(x * (-x) * 0.5) / 2.5066282746310002);
        }
        case LD: return v * vars[variable(a())];
        case ISNAN: return v * (std::isnan(a()) ? 1 : 0);
        case FLOOR: return v * std::floor(a());
        case CEIL: return v * std::ceil(a());
        case TRUNC: return v * std::trunc(a());
        case SQRT: return v * std::sqrt(a());
        case NOT: return v * (a() == 0 ? 1 : 0);
        case RANDOM: {
            // A reference, so the draw updates the variable that the operand selects.
            double &state = vars[variable(a())];
            // The state is the value truncated and taken modulo 2^64 (the
            // library's choice); NaN and infinities give 0.
            uint64_t s = 0;
            if (std::isfinite(state)) {
                // fmod keeps the sign, so a negative state is moved up by 2^64: -2^63 becomes
                // 2^63.
                long double r = std::fmod(std::trunc(static_cast<long double>(state)), 0x1p64L);
                if (r < 0)
                    r += 0x1p64L;
                s = static_cast<uint64_t>(r);
            }
            // Unsigned arithmetic wraps modulo 2^64. From state 0 the new state is 1013904223 and
            // the result about 5.5e-11.
            s = s * 1664525 + 1013904223;
            // Stored as a double, so a large state is rounded and the next draw starts from the
            // rounded value.
            state = static_cast<double>(s);
            return v * (state * 0x1p-64);
        }
        // The branch not taken is not evaluated, so its stores do not happen. A NaN condition
        // counts as nonzero: IF takes its branch and IFNOT gives 0.
        case IF: return a() != 0 ? v * b() : 0;
        case IFNOT: return a() == 0 ? v * b() : 0;
        case WHILE: {
            // Stays NaN if the body never runs; otherwise the last body value is the result.
            // while(lt(ld(0), 3), st(0, ld(0)+1)) gives 3 when variable 0 starts at 0.
            double r = NAN;
            while (a() != 0)
                r = b();
            return v * r;
        }
        default: break;
        }
        // The remaining kinds use both operands, always left before right, so a store in the first
        // is visible to the second.
        const double x = a();
        const double y = b();
        switch (n->kind) {
        // Floored, so the result takes the divisor's sign: mod(-7, 3) is -7 - 3 * -3 = 2, where
        // fmod would give -1.
        case MOD: return v * (x - y * std::floor(x / y));
        // Comparisons with NaN are false, so here and in MIN a NaN on either side selects y:
        // max(NaN, 1) is 1 but max(1, NaN) is NaN.
        case MAX: return v * (x > y ? x : y);
        case MIN: return v * (y > x ? x : y);
        case EQ: return v * (x == y ? 1 : 0);
        case GT: return v * (x > y ? 1 : 0);
        case GTE: return v * (x >= y ? 1 : 0);
        case POW: return v * std::pow(x, y);
        case MUL: return v * (x * y);
        case DIV: return v * (x / y);
        case ADD: return v * (x + y);
        // x was evaluated only for its side effects.
        case SEQUENCE: return v * y;
        // The multiplier affects the result, not the stored value: "-st(0, 5)" stores 5 and yields
        // -5.
        case ST: return v * (vars[variable(x)] = y);
        case HYPOT: return v * std::hypot(x, y);
        case GCD: return v * static_cast<double>(ek_gcd(to_int64(x), to_int64(y)));
        default: return NAN;
        }
    }
};

}  // namespace reference
