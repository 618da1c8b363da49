/*
 * Tests an arithmetic expression library: its number reader, its grammar, evaluation of a parsed
 * tree, the limits on loops and nesting, error messages and out-of-memory handling. Most checks
 * feed a text through eval() or parse_status() and compare the outcome with same_double() or a
 * status. Generated texts are also run through a separate reference parser and evaluator, with
 * recorded calls compared as well as values. The log level and the allocation limits outlive a
 * single test, so tests that change the level put it back and the error fixture restores the
 * allocation ceiling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ekutil/error.h"
#include "ekutil/expr.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "ekutil/parse.h"
#include "ekutil/version.h"
#include "expr_reference.h"
#include "internal/log_context.h"
#include "log_capture.h"

namespace {

// Stands for a NaN result in the case tables. It has to be compared through same_double(), because
// NaN compares unequal to itself and a plain equality check would fail.
const double kNaN = std::nan("");

// Same double, NaN equal to NaN, 0 distinct from -0.
::testing::AssertionResult same_double(double expected, double actual)
{
    // The signbit comparison is what separates the zeros: 0.0 == -0.0 is true, so equality alone
    // would accept a lost minus sign. Two NaNs match whatever their sign or payload.
    if ((std::isnan(expected) && std::isnan(actual)) ||
        (expected == actual && std::signbit(expected) == std::signbit(actual)))
        return ::testing::AssertionSuccess();
    // Seventeen significant digits tell neighbouring doubles apart, so a mismatch in the last bit
    // shows up in the text. Each number needs at most 24 characters, so both and the words around
    // them fit in 96 bytes.
    char text[96];
    std::snprintf(text, sizeof(text), "expected %.17g, got %.17g", expected, actual);
    return ::testing::AssertionFailure() << text;
}

double eval(const char *text)
{
    // The status is dropped on purpose: a text such as 0/0 reports EINVAL and still has a value to
    // compare. This relies on the call storing a result on failure too, which ParseAndEvalResults
    // checks.
    double result;
    ek_expr_parse_and_eval(&result, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    return result;
}

int parse_status(const char *text)
{
    // Starts as null because a failed parse leaves the pointer as it was, and ek_expr_free()
    // accepts null. One path therefore serves both outcomes.
    EKExpr *expr = nullptr;
    const int ret = ek_expr_parse(&expr, text, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ek_expr_free(expr);
    return ret;
}

// ---------------------------------------------------------------- numbers

TEST(NumberSyntax, PrefixesSuffixesAndTails)
{
    struct Case {
        const char *text;
        double value;
        size_t consumed;
    };
    // At most one prefix letter is read, then an optional i, then an optional B worth a factor of
    // 8: 1KiB is 1024 * 8 = 8192, while 1kk stops after the first k. With i, a power 10^e becomes
    // 2^(10e/3), so 1hi is 2^(20/3), about 101.59. Hexadecimal values saturate at 4294967295. A
    // lone E is a prefix (1e18), but a lone e is left unread.
    const Case cases[] = {
        {"1k", 1000, 2},          {"1K", 1000, 2},        {"1Ki", 1024, 3},     {"1ki", 1024, 3},
        {"1KiB", 8192, 4},        {"1kB", 8000, 3},       {"2B", 16, 2},        {"1.5M", 1500000, 4},
        {"10m", 0.01, 3},         {"3c", 0.03, 2},        {"5d", 0.5, 2},       {"2h", 200, 2},
        {"1mi", 0.0009765625, 3}, {"1Mi", 1048576, 3},    {"1Gi", 1073741824, 3}, {"1Ti", 1099511627776.0, 3},
        {"1ui", 0x1p-20, 3},      {"1hi", 101.59366732596479, 3},
        {"0x1F", 31, 4},          {"0x1Fk", 31000, 5},    {"0X10", 16, 4},      {"0x100000000", 4294967295.0, 11},
        {"0xffffffffffffffffff", 4294967295.0, 20},
        {"1E3", 1000, 3},         {"1E", 1e18, 2},        {"1e", 1, 1},         {"1i", 1, 1},
        {"1Bi", 8, 2},            {"1kk", 1000, 2},       {"1mB", 0.008, 3},    {"-2k", -2000, 3},
        {"-0x10", -16, 5},        {"1Y", 1e24, 2},        {"1y", 1e-24, 2},     {"1e300Y", HUGE_VAL, 6},
        {"1A", 1, 1},             {"1D", 1, 1},           {"1b", 1, 1},         {"7 k", 7, 1},
        {"abc", 0, 0},            {"", 0, 0},             {"k", 0, 0},          {"+", 0, 0},
    };
    for (const Case &c : cases) {
        char *tail = nullptr;
        const double value = ek_strtod(c.text, &tail);
        EXPECT_TRUE(same_double(c.value, value)) << c.text;
        // The distance from the start to the tail is the number of characters read. It is 0 when
        // the text holds no number, which tells "abc" apart from a text that reads as zero.
        EXPECT_EQ(static_cast<size_t>(tail - c.text), c.consumed) << c.text;
    }
    // A caller with no interest in the tail may pass null.
    EXPECT_EQ(ek_strtod("12", nullptr), 12);
}

// Without a prefix letter or 'B' after it, a decimal number reads exactly as
// the C library reads it.
TEST(NumberSyntax, PlainDecimalsMatchTheCLibrary)
{
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // may map the same engine output differently in another library, so the texts can differ
    // between platforms.
    std::mt19937 rng(20261222);
    // Up to 25 digits exceeds what a double can hold, so rounding is exercised. Exponents to 330
    // either way go past the range of a double, so overflow to infinity and underflow to zero are
    // compared too.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 25), exponent(-330, 330), choice(0, 5);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (choice(rng) == 0)
            text += choice(rng) < 3 ? '-' : '+';
        for (int n = length(rng); n > 0; --n)
            text += static_cast<char>('0' + digit(rng));
        // The position is at least 1 and at most the length, so insert() stays in range. With a
        // sign the length is at least 2 and the position at least 2, so the point follows at least
        // one digit: "+5" becomes "+5.".
        if (choice(rng) < 3)
            text.insert(text.size() / 2 + 1, 1, '.');
        if (choice(rng) < 2) {
            text += 'e';
            text += std::to_string(exponent(rng));
        }
        char *expected_tail;
        const double expected = std::strtod(text.c_str(), &expected_tail);
        char *tail;
        ASSERT_TRUE(same_double(expected, ek_strtod(text.c_str(), &tail))) << text;
        // Comparing pointers works because both readers got the same buffer: text is not changed
        // between the two c_str() calls.
        ASSERT_EQ(tail, expected_tail) << text;
    }
}

// ---------------------------------------------------------------- grammar

struct ValueCase {
    // Borrowed, not owned. A case may point into a temporary string only if that string lives
    // until expect_values() returns, as it does when both are part of one full expression.
    const char *text;
    double value;
};

// Checks values only. Since eval() drops the status, a text that fails to parse yields NaN and
// would satisfy a case that expects kNaN.
void expect_values(const std::vector<ValueCase> &cases)
{
    for (const ValueCase &c : cases)
        EXPECT_TRUE(same_double(c.value, eval(c.text))) << c.text;
}

TEST(ExprGrammar, PrecedenceSignsAndAssociativity)
{
    // Powers group from the left, so 2^3^2 is 8^2 = 64, and a leading sign binds more loosely than
    // the power, so 4/-2^2 is 4/-4 = -1. Whitespace vanishes before numbers are read, which turns
    // "1 2" into 12. In 2E the letter is a prefix, in 2*E it is the constant. The zeros at the end
    // matter by sign: -(1;if(0,5)) gives -0, the others plain 0.
    expect_values({
        {"1 + 2 * 3", 7}, {"(1+2)*3", 9}, {"2^3^2", 64}, {"-2^2", -4}, {"2^-1", 0.5}, {"2^-2", 0.25},
        {"2^3*2", 16}, {"2*-3", -6}, {"1-2-3", -4}, {"8/2/2", 2}, {"1;2", 2}, {"1 2", 12}, {"--1", 1},
        {"+-1", -1}, {"-(1+2)", -3}, {"-(-(2))", 2}, {"-(1;2)", -2}, {"2^(1;3)", 8}, {"-2^-(1;1)", -0.5},
        {"2E", 2e18}, {"2*E", 2 * 2.718281828459045}, {"E", 2.718281828459045},
        {"PI", 3.141592653589793}, {"PHI", 1.618033988749895}, {"PI*2", 2 * 3.141592653589793},
        {"1.5M/3", 500000}, {"0x10+1", 17}, {"\t1 +\n2\r\v\f", 3}, {"1-2*3", -5}, {"4/-2^2", -1},
        // The sign of a conditional applies to its taken branch only; the
        // sign of a group to the group's whole value.
        {"-if(0,5)", 0}, {"-(1;if(0,5))", -0.0}, {"-ifnot(1,5)", 0}, {"-(ifnot(1,5))", 0},
    });
}

TEST(ExprGrammar, BuiltinFunctions)
{
    // The transcendental functions are the C runtime's: the expected values
    // come from it at run time (the compiler's folded constants are
    // correctly rounded, which not every runtime is).
    const volatile double half_volatile = 0.5;
    const double half = half_volatile;
    // mod() takes the sign of its divisor: mod(-7,3) is 2 and mod(7,-3) is -2. gcd() truncates its
    // arguments, so gcd(7.9,3.2) works on 7 and 3, and its sign falls out of the remainder steps:
    // (4,-6), (-6,4), (4,-2), (-2,0) gives -2. squish(1) is 1/(1+exp(4)). hypot(1e200,1e200) would
    // be infinite if the squares were formed directly. sqrt() tolerates and ignores a second
    // argument.
    expect_values({
        {"sinh(0.5)", std::sinh(half)}, {"cosh(0.5)", std::cosh(half)}, {"tanh(0.5)", std::tanh(half)},
        {"sin(0.5)", std::sin(half)},   {"cos(0.5)", std::cos(half)},   {"tan(0.5)", std::tan(half)},
        {"atan(0.5)", std::atan(half)}, {"asin(0.5)", std::asin(half)}, {"acos(0.5)", std::acos(half)},
        {"exp(0.5)", std::exp(half)},   {"log(0.5)", std::log(half)},   {"abs(-3)", 3},
        {"-abs(-3)", -3},              {"squish(0)", 0.5},            {"-squish(0)", -0.5},
        {"squish(1)", 0.01798620996209156}, {"gauss(0)", 0.3989422804014327}, {"-gauss(0)", -0.3989422804014327},
        {"mod(7,3)", 1}, {"mod(-7,3)", 2}, {"mod(7,-3)", -2}, {"mod(5.5,2)", 1.5}, {"mod(1,0)", kNaN},
        {"max(1,2)", 2}, {"min(1,2)", 1}, {"eq(2,2)", 1}, {"eq(2,3)", 0},
        {"gte(1,1)", 1}, {"gt(1,1)", 0}, {"gte(1,2)", 0}, {"gt(2,1)", 1},
        {"pow(2,10)", 1024}, {"floor(-2.5)", -3}, {"ceil(-2.5)", -2}, {"trunc(-2.5)", -2},
        {"sqrt(16)", 4}, {"sqrt(-1)", kNaN}, {"sqrt(4,9)", 2}, {"sqrt(4,max(1))", 2}, {"not(0)", 1}, {"not(3)", 0},
        {"isnan(0/0)", 1}, {"isnan(1)", 0}, {"hypot(3,4)", 5}, {"hypot(1e200,1e200)", 1.414213562373095e200},
        {"gcd(12,18)", 6}, {"gcd(4,-6)", -2}, {"gcd(-5,0)", -5}, {"gcd(7.9,3.2)", 1}, {"-gcd(12,18)", -6},
        {"if(1,5)", 5}, {"-if(1,5)", -5}, {"if(0,1/0)", 0}, {"ifnot(0,5)", 5}, {"ifnot(2,5)", 0},
        {"1/0", HUGE_VAL}, {"log(-1)", kNaN}, {"sinh(0)", 0},
    });
}

// lte and lt mean <= and <, whatever the arguments.
TEST(ExprGrammar, OrderingComparisons)
{
    // The NaN cases rule out computing lte(a,b) as "not gt(a,b)": with a NaN operand that would
    // give 1, where 0 is expected.
    expect_values({
        {"lte(1,1)", 1}, {"lte(1,2)", 1}, {"lte(2,1)", 0}, {"lt(1,1)", 0}, {"lt(1,2)", 1}, {"lt(2,1)", 0},
        {"lte(0/0,1)", 0}, {"lt(1,0/0)", 0}, {"-lte(1,2)", -1},
        // The argument written second runs first.
        {"lte(st(0,1),st(0,2));ld(0)", 1}, {"lt(st(1,1),st(1,2));ld(1)", 1},
    });
}

TEST(ExprGrammar, NaNRules)
{
    // max() and min() behave like "a > b ? a : b" and its mirror: a comparison with NaN is false,
    // so the second argument is returned, whichever it is. As a condition NaN counts as true,
    // being unequal to zero. A while() whose body has not run has the value NaN, and a sign in
    // front does not change that.
    expect_values({
        {"max(0/0,1)", 1}, {"max(1,0/0)", kNaN}, {"min(0/0,1)", 1}, {"min(1,0/0)", kNaN},
        {"eq(0/0,0/0)", 0}, {"not(0/0)", 0}, {"if(0/0,5)", 5}, {"ifnot(0/0,5)", 0},
        {"while(0,1)", kNaN}, {"-while(0,1)", kNaN},
    });
}

TEST(ExprEval, VariablesAndLoops)
{
    // Variable indexes are truncated and clamped to 0..9, so ld(12) reads variable 9, ld(2.9)
    // reads 2, and a NaN index reads 0. A loop's value is that of its last body run: with variable
    // 0 counting 3, 2, 1 the last store yields 0, plus 10 is 10, and the sign makes it -10.
    // Branches not taken must leave the variables alone.
    expect_values({
        {"st(0,5);while(ld(0),st(0,ld(0)-1))", 0},
        {"st(0,5);while(ld(0),st(0,ld(0)-1));ld(0)", 0},
        {"st(0,-3);while(ld(0),st(0,ld(0)+1));ld(0)", 0},  // a negative condition is nonzero
        {"st(0,3);st(1,0);while(ld(0),st(1,ld(1)+ld(0));st(0,ld(0)-1));ld(1)", 6},
        {"st(0,3);-while(ld(0),st(0,ld(0)-1)+10)", -10},
        {"st(9,7);ld(12)", 7}, {"st(0,4);ld(-3)", 4}, {"st(9.9,1);ld(9)", 1}, {"st(2,3);ld(2.9)", 3},
        {"st(0,2);ld(0/0)", 2}, {"st(-1e300,8);ld(0)", 8},
        {"max(st(0,1),ld(0))", 1},
        {"if(0,st(0,5));ld(0)", 0}, {"if(1,st(0,5));ld(0)", 5}, {"ifnot(1,st(0,5));ld(0)", 0},
        {"while(0,st(0,5));ld(0)", 0},
    });

    EKExpr *expr = nullptr;
    ASSERT_EQ(ek_expr_parse(&expr, "st(0,ld(0)+1)", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    // The variables belong to the tree and last from one evaluation to the next, so the same tree
    // counts 1, 2, 3.
    for (double expected : {1, 2, 3})
        EXPECT_EQ(ek_expr_eval(expr, nullptr, nullptr), expected);
    ek_expr_free(expr);
    ASSERT_EQ(ek_expr_parse(&expr, "st(0,ld(0)+1)", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ek_expr_eval(expr, nullptr, nullptr), 1);  // a fresh tree starts from 0
    ek_expr_free(expr);
    ek_expr_free(nullptr);
    // Evaluating a null tree is allowed and gives NaN.
    EXPECT_TRUE(std::isnan(ek_expr_eval(nullptr, nullptr, nullptr)));
}

TEST(ExprEval, RandomSequence)
{
    // Two separate trees draw in step, one returning the draw and the other the state left in the
    // variable. Each keeps its own variable 0, so their draws do not disturb each other.
    EKExpr *expr = nullptr;
    ASSERT_EQ(ek_expr_parse(&expr, "random(0)", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    EKExpr *state = nullptr;
    ASSERT_EQ(ek_expr_parse(&state, "random(0);ld(0)", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    // A step is state = state * 1664525 + 1013904223 modulo 2^64, and the draw is the state
    // divided by 2^64. From 0 the first state is 1013904223, and 1013904223 / 2^64 is about
    // 5.4964e-11. The third, 5.2637e18, gives about 0.28535.
    const double draws[] = {5.496385806344137e-11, 9.14887708069078e-05, 0.2853462274231794};
    const double states[] = {1013904223.0, 1687669940693298.0, 5.263708829673912e18};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ek_expr_eval(expr, nullptr, nullptr), draws[i]);
        EXPECT_EQ(ek_expr_eval(state, nullptr, nullptr), states[i]);
    }
    ek_expr_free(expr);
    ek_expr_free(state);
    // The two draws in one text advance the same variable, so the value is the second of the
    // sequence. A state of -1 wraps to UINT64_MAX, and the unsigned product wraps as well: the new
    // state is 1013904223 - 1664525 = 1012239698.
    expect_values({
        {"random(3);random(3)", 9.14887708069078e-05},
        {"st(4,0/0);random(4)", 5.496385806344137e-11},  // a NaN state starts from 0
        {"-random(0)", -5.496385806344137e-11},
        {"st(0,-1);random(0);ld(0)", static_cast<double>(UINT64_MAX * 1664525u + 1013904223u)},
    });
}

// ---------------------------------------------------------------- caller vocabulary

double half(void *opaque, double a)
{
    // The opaque pointer is the test's call counter. Counting shows that a caller function ran
    // exactly as often as the text asks, which the value alone cannot show.
    ++*static_cast<int *>(opaque);
    return a / 2;
}

double minus(void *opaque, double a, double b)
{
    ++*static_cast<int *>(opaque);
    return a - b;
}

TEST(ExprEval, CallerConstantsAndFunctions)
{
    // A null entry ends each name list, and a name's position selects its value or function in the
    // parallel array. The value and function arrays need no end marker.
    const char *const constants[] = {"x", "PI", "x1", nullptr};
    const double values[] = {10, 3, 100};
    // Some names clash with others on purpose. "sin" is also a built-in, and "half" appears again
    // among the two-argument names, where it is paired with minus. half(8,1) must therefore give 4
    // and not 8 - 1 = 7.
    const char *const unary_names[] = {"half", "sin", "twice", nullptr};
    const EKExprUnaryFunc unary[] = {half, half, half};
    const char *const binary_names[] = {"minus", "half", nullptr};
    const EKExprBinaryFunc binary[] = {minus, minus};
    const struct {
        const char *text;
        double value;
        int calls;
    } cases[] = {
        {"x*2", 20, 0},
        {"PI", 3, 0},  // a caller constant hides the built-in one
        {"x1+x", 110, 0},
        {"-x", -10, 0},
        {"half(x)", 5, 1},
        {"-half(x)", -5, 1},
        {"sin(0)", 0, 0},  // the built-in wins
        {"half(4)+half(2)", 3, 2},
        {"minus(x,1)", 9, 1},
        {"-minus(x,1)", -9, 1},
        {"half(8,1)", 4, 1},  // a one-argument name hides a two-argument one
        // The second argument of a caller's two-argument function runs first.
        {"minus(st(0,1),ld(0))", 1, 1},
        {"st(0,7);minus(ld(0),st(0,1))", 0, 1},
    };
    for (const auto &c : cases) {
        // Reset for each case, since the count is compared exactly. For sin(0) only the count
        // reveals which function ran: the built-in and half() both return 0.
        int calls = 0;
        double result;
        ASSERT_EQ(ek_expr_parse_and_eval(&result, c.text, constants, values, unary_names, unary, binary_names,
                                         binary, &calls, 0, nullptr),
                  0)
            << c.text;
        EXPECT_EQ(result, c.value) << c.text;
        EXPECT_EQ(calls, c.calls) << c.text;
    }
    // One tree, fresh constant values at each evaluation.
    EKExpr *expr = nullptr;
    // Parsing fixes the position of each constant, not its value: x is slot 0 and x1 slot 2, with
    // slot 1 left for PI. The evaluations below read 2 * 3 = 6 and then -1 * 5 = -5.
    ASSERT_EQ(ek_expr_parse(&expr, "x*x1", constants, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    const double first[] = {2, 0, 3}, second[] = {-1, 0, 5};
    EXPECT_EQ(ek_expr_eval(expr, first, nullptr), 6);
    EXPECT_EQ(ek_expr_eval(expr, second, nullptr), -5);
    ek_expr_free(expr);
    // The older names do the same.
    ASSERT_EQ(ek_parse_expr(&expr, "x+1", constants, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ek_eval_expr(expr, values, nullptr), 11);
    ek_free_expr(expr);
    double result;
    EXPECT_EQ(ek_parse_and_eval_expr(&result, "x", constants, values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, nullptr),
              0);
    EXPECT_EQ(result, 10);
}

TEST(ExprEval, ParseAndEvalResults)
{
    double result = 0;
    // A text that parses but evaluates to NaN is reported as an error, with NaN stored as well.
    // Infinity, as in 1/0, counts as an ordinary result.
    EXPECT_EQ(ek_expr_parse_and_eval(&result, "0/0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, nullptr),
              EKERROR(EINVAL));
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(ek_expr_parse_and_eval(&result, "1/0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, nullptr),
              0);
    EXPECT_EQ(result, HUGE_VAL);
    ek_log_set_level(EK_LOG_QUIET);
    // Back to a number, so the NaN expected below has to come from the failing call and not from
    // the earlier one.
    result = 0;
    EXPECT_EQ(ek_expr_parse_and_eval(&result, "1+", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, nullptr),
              EKERROR(EINVAL));
    EXPECT_TRUE(std::isnan(result));
    ek_log_set_level(EK_LOG_INFO);
}

// ---------------------------------------------------------------- loops in texts

// A loop whose body runs `iterations` times, then `tail`; the second
// variable counts the runs twice. The loop is short enough for each
// iteration to count once.
std::string counting_loop(uint64_t iterations, const char *tail = "ld(1)")
{
    // With 3 iterations variable 0 goes 3, 2, 1, 0 and variable 1 ends at 6. Counting by two keeps
    // the result distinct from the number of iterations. The tail follows a semicolon, so it alone
    // decides the value of the text.
    return "st(1,0);st(0," + std::to_string(iterations) + ");while(ld(0),st(0,ld(0)-1);st(1,ld(1)+2));" + tail;
}

// "1+1+...+1", n ones: a long loop body.
std::string ones(int n)
{
    // The first one is written before the loop, which adds n - 1 more. For n of 1 or less the
    // result is still "1".
    std::string text = "1";
    for (int i = 1; i < n; i++)
        text += "+1";
    return text;
}

// Other places in these tests spell the same limit out, as two loops of 5000000 and as the digits
// 10000000 in the expected messages. They have to change together with it.
constexpr uint64_t max_iterations = EK_EXPR_MAX_ITERATIONS;

// Every text path goes through ek_expr_parse_and_eval(), which stops after
// EK_EXPR_MAX_ITERATIONS while() iterations (a hostile text comes back in
// well under a second); a tree evaluated by its owner loops as long as it
// says.
TEST(ExprLoopBudget, TextsRunUpToTheLimitOfIterations)
{
    // Two loops of 5000000 use up the limit exactly and must still finish, giving 2 * 5000000 =
    // 1e7. One more iteration in the first loop makes the second one run into the limit.
    const std::string two_loops = "st(0,5000000);while(ld(0),st(0,ld(0)-1));" + counting_loop(5000000);
    const std::string two_loops_over = "st(0,5000001);while(ld(0),st(0,ld(0)-1));" + counting_loop(5000000);
    // The weighted cases bracket the cost of a long body. 200000 iterations must be stopped, so
    // each has to count as more than 10000000 / 200000 = 50. The 1000 iterations over 500 ones
    // must pass, so each may count as 10000 at most, and they add up to 1000 * 500 = 500000.
    const struct {
        std::string text;
        double value;  // NaN: the limit stops it
    } cases[] = {
        {counting_loop(max_iterations), 2.0 * max_iterations},
        {counting_loop(max_iterations + 1), kNaN},
        {two_loops, 1e7},  // the limit is shared by every loop of the text
        {two_loops_over, kNaN},
        {"while(1,0)", kNaN},
        {"while(0/0,1)", kNaN},  // a NaN condition loops too
        {"while(1,while(1,1))", kNaN},
        {"1+while(1,1)*0", kNaN},
        // A long body makes each iteration count as several, so a long
        // hostile text is stopped as soon as a short one; an honest long
        // loop still has room.
        {"while(1," + ones(1000) + ")", kNaN},
        {"st(0,200000);while(ld(0),st(0,ld(0)-1)+0*(" + ones(1000) + "))", kNaN},
        {"st(1,0);st(0,1000);while(ld(0),st(0,ld(0)-1);st(1,ld(1)+" + ones(500) + "));ld(1)", 500000},
    };
    constexpr EKClass caller_class = ek::log_context_class("caller");
    ek::LogContext caller{&caller_class, 0, nullptr};
    for (const auto &c : cases) {
        // One capture per case, alive across the call and the checks, so that the message count
        // below refers to this case alone.
        LogCapture log;
        double result = 0;
        const int ret = ek_expr_parse_and_eval(&result, c.text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, 8, &caller);
        if (!std::isnan(c.value)) {
            EXPECT_EQ(ret, 0) << c.text;
            EXPECT_EQ(result, c.value) << c.text;
            EXPECT_TRUE(LogCapture::logged().empty()) << c.text;
            continue;
        }
        EXPECT_EQ(ret, EKERROR(EINVAL)) << c.text;
        EXPECT_TRUE(std::isnan(result)) << c.text;
        ASSERT_EQ(LogCapture::logged().size(), 1u) << c.text;
        const LoggedMessage &m = LogCapture::logged()[0];
        EXPECT_EQ(m.class_name, "Eval");
        EXPECT_EQ(m.level, EK_LOG_ERROR + 8);
        // The capture keeps the first kilobyte of a message.
        const std::string expected = "Loop limit of 10000000 while() iterations reached in '" + c.text + "'\n";
        // Lets the captured message be cut, but not before 1000 characters, and demands an exact
        // match for what was kept. A message cut too early is compared with a longer expected text
        // and fails. The case with 1000 ones needs this, as its text alone passes 1999 characters.
        const size_t kept = std::max<size_t>(m.message.size(), std::min<size_t>(expected.size(), 1000));
        EXPECT_EQ(m.message, expected.substr(0, kept));
        // rfind() with position 0 can match only at the start, so this tests for a prefix. It
        // shows that the message is attributed to the caller's context.
        EXPECT_EQ(m.line.rfind("[caller @ ", 0), 0u) << m.line;
    }

    // The owner of a tree is not limited.
    EKExpr *expr = nullptr;
    // The text is a temporary that is gone once the parse returns, so the evaluation below also
    // shows that the tree does not depend on it.
    ASSERT_EQ(ek_expr_parse(&expr, counting_loop(max_iterations + 1).c_str(), nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0, nullptr),
              0);
    EXPECT_EQ(ek_expr_eval(expr, nullptr, nullptr), 2.0 * (max_iterations + 1));
    ek_expr_free(expr);
}

struct Looped {
    // The option code receives just a pointer to the object and reaches the option table through
    // this pointer, so it has to stay the first field.
    const EKClass *cls;
    int n;
};

// The class holds a bare pointer to this table without a length, so the entry with a null name
// marks its end. The offset ties the option to the field n.
const EKOption looped_options[] = {
    {"n", nullptr, static_cast<int>(offsetof(Looped, n)), EK_OPT_TYPE_INT, {.number = 7}, 0, 1e9, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
const EKClass looped_class = {"looped", ek_default_item_name, looped_options, EKUTIL_VERSION_INT,
                              0, 0, nullptr, nullptr};

TEST(ExprLoopBudget, RatesAndOptionStringsFromHostileTexts)
{
    ek_log_set_level(EK_LOG_QUIET);
    double result = 0;
    EXPECT_EQ(ek_parse_and_eval_expr(&result, "while(1,0)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, nullptr),
              EKERROR(EINVAL));
    EXPECT_TRUE(std::isnan(result));
    ek_log_set_level(EK_LOG_INFO);

    EKRational rate{3, 4};
    EXPECT_EQ(ek_parse_video_rate(&rate, "while(1,0)"), EKERROR(EINVAL));
    // The tail 25 would be a valid rate by itself, so the error can only come from the loop in
    // front of it. With one iteration fewer, below, the tail is reached and 30000/1001 comes out
    // as that exact fraction.
    EXPECT_EQ(ek_parse_video_rate(&rate, counting_loop(max_iterations + 1, "25").c_str()), EKERROR(EINVAL));
    EXPECT_EQ(ek_parse_video_rate(&rate, counting_loop(max_iterations, "30000/1001").c_str()), 0);
    EXPECT_EQ(rate.num, 30000);
    EXPECT_EQ(rate.den, 1001);

    Looped obj{&looped_class, 7};
    {
        LogCapture log;
        EXPECT_EQ(ek_set_options_string(&obj, "n=while(1,1)", "=", ":"), EKERROR(EINVAL));
        // A value that fails to evaluate must leave the field as it was.
        EXPECT_EQ(obj.n, 7);
        bool reported = false;
        // Searches the whole capture, because setting an option may log messages of its own
        // besides the one from the evaluator.
        for (const LoggedMessage &m : LogCapture::logged())
            reported |= m.class_name == "Eval" && m.message.rfind("Loop limit of 10000000", 0) == 0;
        EXPECT_TRUE(reported);
    }
    // Option values are cut at '+' and '-': this loop counts by a factor.
    // The same steps in C++ say how long it runs.
    uint64_t steps = 0;
    // Doubling by a factor of 1.0000002 takes about ln 2 / 2e-7, or 3.47 million steps. That lies
    // between the bounds asserted below, 2.5 and 10 million: long enough to be a real load, short
    // enough to finish.
    for (double x = 1; 2 > x; x *= 1.0000002)
        ++steps;
    ASSERT_GT(steps, max_iterations / 4);
    ASSERT_LT(steps, max_iterations);
    EXPECT_EQ(ek_set_options_string(&obj, "n=st(0,1);while(gt(2,ld(0)),st(0,ld(0)*1.0000002));ld(0)*3", "=", ":"),
              1);
    // The loop ends just past 2, below 2.000001, so three times that is slightly above 6 and is
    // stored in the integer field as 6.
    EXPECT_EQ(obj.n, 6);
}

// ---------------------------------------------------------------- against the reference

// Caller functions that record every call, to compare the order of side
// effects. tick() is 0 on every third call and after the 30th of an
// evaluation, so loops on it end.
struct Trace {
    // A flat record: each call appends a tag (1 half, 2 diff, 3 tick) and then its arguments.
    // half(4) followed by diff(5,6) leaves 1, 4, 2, 5, 6, so a different order or a different
    // argument shows up as a mismatch.
    std::vector<double> calls;
    int ticks = 0;
};
double traced_half(void *trace, double a)
{
    static_cast<Trace *>(trace)->calls.insert(static_cast<Trace *>(trace)->calls.end(), {1, a});
    return a / 2;
}
double traced_tick(void *opaque, double a)
{
    auto *trace = static_cast<Trace *>(opaque);
    trace->calls.insert(trace->calls.end(), {3, a});
    ++trace->ticks;
    // The count already includes this call: calls 1 and 2 return 1, call 3 returns 0. From the
    // 30th on the result stays 0, which bounds even nested loops until the count is reset.
    return trace->ticks % 3 && trace->ticks < 30 ? 1 : 0;
}
double traced_diff(void *trace, double a, double b)
{
    static_cast<Trace *>(trace)->calls.insert(static_cast<Trace *>(trace)->calls.end(), {2, a, b});
    return a - b;
}

// Random texts in the grammar, with the odd mistake; loops run on tick().
class Generator {
public:
    // Each private method writes one grammar level to out_: sequence() calls sum(), then term(),
    // factor() and primary(). primary() goes back to sequence() with a smaller depth, so
    // precedence in the text follows from the nesting of the calls.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    std::string text(int depth)
    {
        // Only the text starts afresh. The random engine carries on, so successive calls give
        // different texts, and one text can be reproduced only by generating those before it.
        out_.clear();
        sequence(depth);
        return out_;
    }

private:
    // Gives 0 to n - 1, so "pick(n) == 0" holds one time in n. n must not be 0, since n - 1 would
    // wrap around.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    void sequence(int depth)
    {
        sum(depth);
        // Each round continues with a chance of 1/6, which adds 0.2 further parts on average. The
        // loops in sum() and term() use 1/3, for an average of 0.5, so texts stay short without a
        // fixed bound.
        while (pick(6) == 0) {
            out_ += ';';
            sum(depth);
        }
    }
    void sum(int depth)
    {
        term(depth);
        while (pick(3) == 0) {
            out_ += pick(2) ? '+' : '-';
            term(depth);
        }
    }
    void term(int depth)
    {
        factor(depth);
        while (pick(3) == 0) {
            out_ += pick(2) ? '*' : '/';
            factor(depth);
        }
    }
    // A second sign after '+' or '-' is mostly an error; make it rare.
    void sign()
    {
        // Looks at the text written so far, because the preceding sign may come from sum() or from
        // an earlier level. The empty check comes first, as back() must not be called on an empty
        // string.
        const bool after_sign = !out_.empty() && (out_.back() == '+' || out_.back() == '-');
        if (pick(after_sign ? 40 : 4) == 0)
            out_ += pick(2) ? '-' : '+';
    }
    void factor(int depth)
    {
        sign();
        primary(depth);
        while (pick(6) == 0) {
            out_ += '^';
            sign();
            primary(depth);
        }
    }
    void primary(int depth)
    {
        // Beyond plain numbers this covers prefixes, hexadecimal, an exponent, the caller's x and
        // y, and atoms with a blank on either side. "-1" brings its own sign past the check in
        // sign(), so doubled signs also arise here.
        static const char *const atoms[] = {"0", "1", "2", "3", "0.5", "-1", "1.5", "2k", "1Ki", "0x10",
                                            "1e-3", "7", "1B", "x", "y", "PI", "E", "x ", " 3"};
        // while is left out because a loop on an arbitrary condition might not end. It is written
        // separately below, with tick() as its condition.
        static const char *const functions[] = {
            "sinh", "cosh", "tanh", "sin", "cos", "tan", "atan", "asin", "acos", "exp", "log", "abs",
            "squish", "gauss", "mod", "max", "min", "eq", "gte", "gt", "lte", "lt", "ld", "isnan", "st",
            "floor", "ceil", "trunc", "sqrt", "not", "pow", "random", "hypot", "gcd", "if", "ifnot",
            "half", "diff"};
        // At depth 0 an atom is forced, which is what ends the recursion. Every other branch
        // passes depth - 1 down.
        if (depth <= 0 || pick(3) == 0) {
            out_ += atoms[pick(std::size(atoms))];
            return;
        }
        if (pick(5) == 0) {
            out_ += '(';
            sequence(depth - 1);
            out_ += ')';
            return;
        }
        if (pick(12) == 0) {
            out_ += "while(tick(";
            sequence(depth - 1);
            out_ += "),";
            sequence(depth - 1);
            out_ += ')';
            return;
        }
        out_ += functions[pick(std::size(functions))];
        out_ += '(';
        sequence(depth - 1);
        // One time in 24 the second argument is left out, which a two-argument function such as
        // max rejects. The rest of the time one-argument functions get one too many, so both
        // parsers must agree on how that is treated.
        if (pick(24)) {  // sometimes too few arguments, or a second one
            out_ += ',';
            sequence(depth - 1);
        }
        out_ += ')';
    }

    std::mt19937 rng_;
    std::string out_;
};

TEST(ExprReference, GeneratedExpressionsEvaluateAsTheTreeDoes)
{
    // Names and functions appear here in the same order as in the null-ended arrays below. The two
    // sides have to stay in step, or the reference would call a different function for the same
    // text.
    const reference::Vocabulary vocabulary{
        {"x", "y"}, {"half", "tick"}, {"diff"}, {traced_half, traced_tick}, {traced_diff}};
    const char *const constants[] = {"x", "y", nullptr};
    const char *const unary_names[] = {"half", "tick", nullptr};
    const char *const binary_names[] = {"diff", nullptr};
    const EKExprUnaryFunc unary[] = {traced_half, traced_tick};
    const EKExprBinaryFunc binary[] = {traced_diff};
    // One row per evaluation, holding x and y. The rows bring in a zero divisor, a negative zero
    // and a value large enough to overflow when multiplied.
    const double values[][2] = {{0.25, -3}, {2, 0}, {-0.0, 1e300}};
    ek_log_set_level(EK_LOG_QUIET);
    Generator generator(7);
    int parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = generator.text(3);
        reference::Tree tree = reference::Parser(text.c_str(), vocabulary).parse();
        EKExpr *expr = nullptr;
        const int ret =
            ek_expr_parse(&expr, text.c_str(), constants, unary_names, unary, binary_names, binary, 0, nullptr);
        // Both parsers must accept or reject the same texts. On rejection nothing was stored in
        // expr, so the loop can go on without freeing anything.
        ASSERT_EQ(ret == 0, tree != nullptr) << text;
        if (!tree)
            continue;
        ++parsed;
        Trace trace, expected_trace;
        // Made once for the three rows, like the tree it is compared with, whose variables carry
        // over from one evaluation to the next.
        reference::Evaluator evaluator{vocabulary, nullptr, &expected_trace};
        for (const auto &v : values) {
            evaluator.constants = v;
            // Without this reset the 30 calls would soon be used up, and loops in the later rows
            // would end at once. The recorded calls are kept, so each round compares the history
            // from the first row on.
            trace.ticks = expected_trace.ticks = 0;
            const double expected = evaluator.eval(tree.get());
            ASSERT_TRUE(same_double(expected, ek_expr_eval(expr, v, &trace))) << text;
            // Equal sizes are asserted before the loop, which indexes both records with the same
            // k.
            ASSERT_EQ(trace.calls.size(), expected_trace.calls.size()) << text;
            for (size_t k = 0; k < trace.calls.size(); ++k)
                ASSERT_TRUE(same_double(expected_trace.calls[k], trace.calls[k])) << text;
        }
        ek_expr_free(expr);
    }
    ek_log_set_level(EK_LOG_INFO);
    // Guards against a hollow pass: if the generator produced mostly rejected texts, the
    // comparisons above would hardly run.
    EXPECT_GT(parsed, 2000);
}

// Arbitrary bytes give a value or a clean error (the sanitizers watch).
TEST(ExprReference, ArbitraryTextsParseOrFailCleanly)
{
    // There is no w in this set, so no text can contain while. That matters because ek_expr_eval()
    // puts no limit on loops. The last two bytes lie outside ASCII and are negative where char is
    // signed.
    static const char alphabet[] = "0123456789.+-*/^;,()  eEkKMiBxyPIsncotaldrmqfgupbvh_\x80\xff";
    const char *const constants[] = {"x", "y", nullptr};
    const double values[] = {1, 2};
    std::mt19937 rng(11);
    // sizeof counts the terminating null, so the last usable index is sizeof - 2. A length of 0 is
    // possible and gives the empty text.
    std::uniform_int_distribution<size_t> length(0, 40), letter(0, sizeof(alphabet) - 2);
    ek_log_set_level(EK_LOG_QUIET);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (size_t n = length(rng); n > 0; --n)
            text += alphabet[letter(rng)];
        EKExpr *expr = nullptr;
        const int ret = ek_expr_parse(&expr, text.c_str(), constants, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        ASSERT_TRUE(ret == 0 || ret == EKERROR(EINVAL)) << text;
        if (ret == 0) {
            // The value is of no interest here. The evaluation runs so that memory errors in
            // accepted texts can surface.
            ek_expr_eval(expr, values, nullptr);
            ek_expr_free(expr);
        }
    }
    ek_log_set_level(EK_LOG_INFO);
}

// ---------------------------------------------------------------- errors

class ExprErrors : public ::testing::Test {
protected:
    // Runs even when an assertion ends a test early, so a lowered allocation ceiling does not
    // reach the next test.
    void TearDown() override { ek_max_alloc(2147483647); }
    LogCapture log_;  // records every message of a test
};

constexpr EKClass kCallerClass = ek::log_context_class("caller");

TEST_F(ExprErrors, MessagesCarryLevelOffsetAndParent)
{
    const struct {
        const char *text;
        const char *message;  // null: fails without a message
    } cases[] = {
        {"1)", "Invalid chars ')' at the end of expression '1)'\n"},
        {"1 +2 )", "Invalid chars ')' at the end of expression '1 +2 )'\n"},
        {"1+", "Undefined constant or missing '(' in ''\n"},
        {"---1", "Undefined constant or missing '(' in '--1'\n"},
        {"PIE", "Undefined constant or missing '(' in 'PIE'\n"},
        {"x", "Undefined constant or missing '(' in 'x'\n"},
        {"(1", "Missing ')' in '(1'\n"},
        {"2*(1;(3)", "Missing ')' in '(1;(3)'\n"},
        {"max(1,2,3)", "Missing ')' or too many args in 'max(1,2,3)'\n"},
        {"max(1", "Missing ')' or too many args in 'max(1'\n"},
        {"foo(1)", "Unknown function in 'foo(1)'\n"},
        {"sin(1)+sinx(2)", "Unknown function in 'sinx(2)'\n"},
        {"1+max(1,foo(2))", "Unknown function in 'foo(2))'\n"},  // reported once, by the inner level
        {"max(1)", nullptr},
        {"1+if(1)", nullptr},
        {"", "Undefined constant or missing '(' in ''\n"},
    };
    ek::LogContext caller{&kCallerClass, 0, nullptr};
    for (int offset : {0, 8}) {
        for (const auto &c : cases) {
            LogCapture::clear();
            // First of two parses of the same text: this one has no log context or offset, the
            // next has both. The messages at index 0 and 1 below come from them in that order.
            EXPECT_EQ(parse_status(c.text), EKERROR(EINVAL)) << c.text;
            EKExpr *expr = reinterpret_cast<EKExpr *>(&caller);  // must stay untouched
            EXPECT_EQ(ek_expr_parse(&expr, c.text, nullptr, nullptr, nullptr, nullptr, nullptr, offset, &caller),
                      EKERROR(EINVAL));
            EXPECT_EQ(expr, reinterpret_cast<EKExpr *>(&caller));
            if (!c.message) {
                EXPECT_TRUE(LogCapture::logged().empty()) << c.text;
                continue;
            }
            ASSERT_EQ(LogCapture::logged().size(), 2u) << c.text;
            EXPECT_EQ(LogCapture::logged()[0].level, EK_LOG_ERROR);
            EXPECT_EQ(LogCapture::logged()[1].level, EK_LOG_ERROR + offset);
            // The parser state's fields where the "Eval" class says: 40 and
            // 44 on 32-bit targets.
            EXPECT_EQ(LogCapture::logged()[1].level_field, sizeof(void *) == 4 ? 40 : 80);
            EXPECT_EQ(LogCapture::logged()[1].parent_field, sizeof(void *) == 4 ? 44 : 88);
            const std::string &line = LogCapture::logged()[1].line;
            EXPECT_EQ(line.rfind("[caller @ ", 0), 0u) << line;
            // The line reads "[caller @ ...] [Eval @ ...] message". Searching on from two
            // characters past the first match skips the bracket that closes the caller part, so
            // the next "] " closes the Eval part and the message begins right after it.
            const size_t eval_prefix = line.find("] [Eval @ ");
            ASSERT_NE(eval_prefix, std::string::npos) << line;
            const size_t message_start = line.find("] ", eval_prefix + 2);
            ASSERT_NE(message_start, std::string::npos);
            EXPECT_EQ(line.substr(message_start + 2), c.message) << c.text;
        }
    }
}

TEST_F(ExprErrors, NestingBudget)
{
    // Writes the opening part depth times, a 1, then the closing part as often: depth 2 with
    // parentheses gives "((1))".
    auto nested = [](int depth, const char *open, const char *close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    EXPECT_EQ(eval(nested(99, "(", ")").c_str()), 1);
    EXPECT_EQ(parse_status(nested(100, "(", ")").c_str()), EKERROR(EINVAL));
    // 99 signs are an odd number, so the innermost 1 comes out as -1.
    EXPECT_EQ(eval(nested(99, "-(", ")").c_str()), -1);
    EXPECT_EQ(eval(nested(99, "max(0,", ")").c_str()), 1);
    EXPECT_EQ(parse_status(nested(100, "max(0,", ")").c_str()), EKERROR(EINVAL));
    // The deepest stack a program can need: every level holds a pending
    // sum, term, base and first argument.
    EXPECT_EQ(eval(nested(99, "1+2*0^max(1,", ")").c_str()), 1);
    // Covers the rejected texts as well: going over the nesting limit returns EINVAL without
    // logging anything.
    EXPECT_TRUE(LogCapture::logged().empty());
}

// Every allocation of a parse fails in turn as the ceiling rises; each
// failure is ENOMEM without a message (and leaks nothing), and the first
// success gives the right tree.
TEST_F(ExprErrors, OutOfMemory)
{
    const char *text = "sin(0)+2*3-while(0,1)*0+if(1,2)+max(1,2)-(1;2)+lt(1,2)+ 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1";
    bool parsed = false;
    for (uint32_t ceiling = 32; !parsed && ceiling < 32 + 4096; ceiling += 8) {
        ek_max_alloc(ceiling);
        EKExpr *expr = nullptr;
        const int ret = ek_expr_parse(&expr, text, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        // Lifted before the result is examined, so that the evaluation and the checks do their own
        // allocations under the normal ceiling.
        ek_max_alloc(2147483647);
        if (ret == 0) {
            parsed = true;
            EXPECT_TRUE(std::isnan(ek_expr_eval(expr, nullptr, nullptr)));  // while(0,1)*0 is NaN
            ek_expr_free(expr);
        } else {
            ASSERT_EQ(ret, EKERROR(ENOMEM)) << ceiling;
            EXPECT_EQ(expr, nullptr);
        }
    }
    // The loop also ends when the ceiling reaches its upper bound, so success has to be checked
    // separately.
    EXPECT_TRUE(parsed);
    EXPECT_TRUE(LogCapture::logged().empty());
}

// The n-th allocation fails for every n, the program of a long expression
// growing several times on the way: ENOMEM without a message and nothing
// kept, or the right value (a failure to shrink the finished program to its
// size costs nothing but the slack).
TEST_F(ExprErrors, EveryAllocationFailureOfAParse)
{
    std::string text = "st(0,1)";
    // Appended piece by piece: GCC 12 sees a false overlap in the
    // temporary of "literal" + string on 32-bit targets (-Wrestrict).
    for (int i = 0; i < 200; ++i) {
        text += "+max(ld(0),2)*";
        text += std::to_string(i % 7);
    }
    // Variable 0 is 1, so each max(ld(0),2) is 2, and the leading st(0,1) adds 1. The factors sum
    // to 588 + 6 = 594, which makes 1 + 2 * 594 = 1189.
    const double expected = 1 + 2 * (28 * 21 + (0 + 1 + 2 + 3)) + 0;  // 200 terms: 28 runs of 0..6, then 0..3
    const uint32_t allocations = walk_allocation_failures(
        [&](uint32_t n) {
            EKExpr *expr = nullptr;
            // Armed directly before the parse, so the count covers the allocations of the parse
            // and nothing made while setting up.
            ek::fail_nth_allocation(n);
            const int ret = ek_expr_parse(&expr, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                          nullptr);
            return std::make_pair(ret, expr);
        },
        [&](std::pair<int, EKExpr *> r, bool failed) {
            // An error must go with a failure that really took place. The reverse is not demanded:
            // a parse may succeed although an allocation failed, and then its value must still be
            // right.
            if (r.first != 0) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(r.first, EKERROR(ENOMEM));
                EXPECT_EQ(r.second, nullptr);
            } else {
                ASSERT_EQ(r.first, 0);
                EXPECT_EQ(ek_expr_eval(r.second, nullptr, nullptr), expected);
            }
            // Also reached after a failed parse, where the pointer is null.
            ek_expr_free(r.second);
        });
    EXPECT_GE(allocations, 4u);  // the copy, the program as it grows, the variables
    EXPECT_TRUE(LogCapture::logged().empty());

    // The same walk through the combined call. The value starts at 0, so NaN after a failure shows
    // that the call stored it.
    walk_allocation_failures(
        [&](uint32_t n) {
            double value = 0;
            ek::fail_nth_allocation(n);
            const int ret = ek_expr_parse_and_eval(&value, text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, 0, nullptr);
            return std::make_pair(ret, value);
        },
        [&](std::pair<int, double> r, bool failed) {
            if (r.first != 0) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(r.first, EKERROR(ENOMEM));
                EXPECT_TRUE(std::isnan(r.second));
            } else {
                EXPECT_EQ(r.second, expected);
            }
        });
}

// ---------------------------------------------------------------- long texts

std::string repeat(const std::string &head, const std::string &part, size_t count)
{
    std::string text = head;
    // Sets aside the final length at once, so that a million short appends do not regrow the
    // string. A count of 0 returns the head alone.
    text.reserve(head.size() + part.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

TEST(ExprLongTexts, MillionTermChainsRunWithoutDeepRecursion)
{
    constexpr size_t kTerms = 1000000;
    // The head is the first term, so each part is repeated kTerms - 1 times. Subtracting gives 1 -
    // 999999 = 2 - 1000000, and a million factors of -1 are an even number, hence 1. The temporary
    // strings behind c_str() live until this call is complete.
    expect_values({
        {repeat("1", "+1", kTerms - 1).c_str(), static_cast<double>(kTerms)},
        {repeat("1", "-1", kTerms - 1).c_str(), 2.0 - kTerms},
        {repeat("2", "*1", kTerms - 1).c_str(), 2},
        {repeat("2", "/1", kTerms - 1).c_str(), 2},
        {repeat("1", "^1", kTerms - 1).c_str(), 1},
        {repeat("0", ";1", kTerms - 1).c_str(), 1},
        {repeat("st(0,0)", ";st(0,ld(0)+1)", kTerms - 1).c_str(), kTerms - 1.0},
        {repeat("-1", "*-1", kTerms - 1).c_str(), 1},
    });
    // A failure at the end of a long text releases everything.
    EXPECT_EQ(parse_status(repeat("1", "+1", kTerms).append("+max(1)").c_str()), EKERROR(EINVAL));
    // Needed only for the second text: a missing operand logs a message that would repeat the rest
    // of the text, while max(1) above fails without one.
    ek_log_set_level(EK_LOG_QUIET);
    EXPECT_EQ(parse_status(repeat("1", "+1", kTerms).append("+").c_str()), EKERROR(EINVAL));
    ek_log_set_level(EK_LOG_INFO);
}

}  // namespace
