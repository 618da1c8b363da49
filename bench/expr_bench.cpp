// Expression evaluation and parsing beside muparser on the same texts.

#include <benchmark/benchmark.h>

#include <muParser.h>

#include "ekutil/expr.h"

namespace {

// Written in the syntax both languages share.
const char *const kSmall = "x*2+y";
const char *const kMedium = "sin(x)*cos(y)+sqrt(x*x+y*y)/2-(x+1)^2";

// Position ties a name to its value: x is read from values[0] and y from values[1] in the
// functions below. The null entry ends the list, since no count is passed with it.
const char *const kNames[] = {"x", "y", nullptr};

// Parses once before the timed loop, so only evaluation is measured. A negative parse result skips
// the run before the expression is evaluated or freed.
void ek_eval(benchmark::State &state, const char *text)
{
    EKExpr *expr = nullptr;
    if (ek_expr_parse(&expr, text, kNames, nullptr, nullptr, nullptr, nullptr, 0, nullptr) < 0) {
        state.SkipWithError("parse failed");
        return;
    }
    double values[2] = {0.5, 1.5};
    double sum = 0;
    for (auto _ : state) {
        // Moving x slightly keeps the passes from all evaluating the same input.
        values[0] += 1e-9;
        sum += ek_expr_eval(expr, values, nullptr);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    ek_expr_free(expr);
}

void mu_eval(benchmark::State &state, const char *text)
{
    double x = 0.5, y = 1.5;
    mu::Parser parser;
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.SetExpr(text);
    // muparser compiles the text on the first Eval, so this call keeps that cost out of the loop.
    // The parser holds the address of x, so changing x is enough to change later results.
    double sum = parser.Eval();
    for (auto _ : state) {
        x += 1e-9;
        sum += parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void ek_parse_eval(benchmark::State &state, const char *text)
{
    const double values[2] = {0.5, 1.5};
    double sum = 0;
    for (auto _ : state) {
        double result;
        ek_expr_parse_and_eval(&result, text, kNames, values, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        sum += result;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void mu_parse_eval(benchmark::State &state, const char *text)
{
    double x = 0.5, y = 1.5;
    double sum = 0;
    for (auto _ : state) {
        // Building the parser and binding its variables happen on each pass, so their cost is
        // timed too.
        mu::Parser parser;
        parser.DefineVar("x", &x);
        parser.DefineVar("y", &y);
        parser.SetExpr(text);
        sum += parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void ek_number(benchmark::State &state)
{
    const char *const texts[] = {"128k", "1.5M", "64KiB", "0x1F", "3.25e-3", "1920"};
    double sum = 0;
    for (auto _ : state)
        for (const char *text : texts)
            sum += ek_strtod(text, nullptr);
    benchmark::DoNotOptimize(sum);
    // One pass converts six texts, so this factor must follow the array's length.
    state.SetItemsProcessed(state.iterations() * 6);
}

}  // namespace

BENCHMARK_CAPTURE(ek_eval, small, kSmall);
BENCHMARK_CAPTURE(mu_eval, small, kSmall);
BENCHMARK_CAPTURE(ek_eval, medium, kMedium);
BENCHMARK_CAPTURE(mu_eval, medium, kMedium);
BENCHMARK_CAPTURE(ek_parse_eval, small, kSmall);
BENCHMARK_CAPTURE(mu_parse_eval, small, kSmall);
BENCHMARK_CAPTURE(ek_parse_eval, medium, kMedium);
BENCHMARK_CAPTURE(mu_parse_eval, medium, kMedium);
BENCHMARK(ek_number);
