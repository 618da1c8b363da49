// Parses arbitrary texts as expressions with caller constants and functions,
// evaluates each tree a few times (its variables persist between runs), and
// checks the documented results of ek_expr_parse_and_eval().

#include <cerrno>
#include <cmath>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/expr.h"
#include "fuzz_input.h"

namespace {

// The user_data every evaluation passes; caller functions must receive it.
int user_data_tag;

double twice(void *, double a) { return 2 * a; }
double fail_unary(void *, double) { return std::nan(""); }
double sum(void *user_data, double a, double b)
{
    // The caller's user_data must reach every caller function unchanged.
    EK_FUZZ_CHECK(user_data == &user_data_tag);
    return a + b;
}

const char *const constant_names[] = {"x", "y", "n", "PI", nullptr};
const char *const unary_names[] = {"f", "bad", "nullfn", nullptr};
const EKExprUnaryFunc unary_funcs[] = {twice, fail_unary, nullptr, nullptr};
const char *const binary_names[] = {"g", nullptr};
const EKExprBinaryFunc binary_funcs[] = {sum, nullptr};

bool is_documented_parse_result(int ret)
{
    return ret == 0 || ret == EKERROR(EINVAL) || ret == EKERROR(ENOMEM);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ek_fuzz::Text text(data + 1, size - 1);
    // ek_expr_eval runs a loop for as long as its condition holds; the text
    // path below stops one at its budget, so only the direct evaluation is
    // left out for texts that call while().
    const bool loops = ek_fuzz::calls_while(text.get());

    const bool with_callers = mode & 1;
    const char *const *constants = with_callers ? constant_names : nullptr;
    const char *const *unaries = with_callers ? unary_names : nullptr;
    const EKExprUnaryFunc *unary_fns = with_callers ? unary_funcs : nullptr;
    const char *const *binaries = with_callers ? binary_names : nullptr;
    const EKExprBinaryFunc *binary_fns = with_callers ? binary_funcs : nullptr;
    void *user_data = &user_data_tag;

    static char sentinel;
    EKExpr *const untouched = reinterpret_cast<EKExpr *>(&sentinel);
    EKExpr *expr = untouched; // must stay as it is on failure
    const int ret = ek_expr_parse(&expr, text.get(), constants, unaries, unary_fns, binaries, binary_fns,
                                  0, nullptr);
    EK_FUZZ_CHECK(is_documented_parse_result(ret));
    if (ret == 0) {
        EK_FUZZ_CHECK(expr != nullptr);
        const double values[3][4] = {{0, 1, -1, 3}, {1e300, -1e-300, 7, 0}, {NAN, INFINITY, 0.5, 2}};
        if (!loops)
            for (const auto &v : values)
                (void)ek_expr_eval(expr, with_callers ? v : nullptr, user_data);
        ek_expr_free(expr);
    } else {
        EK_FUZZ_CHECK(expr == untouched);
    }

    const double values[4] = {2.5, -3, 1 << 20, 0};
    double result = 1234;
    const int eval_ret = ek_expr_parse_and_eval(&result, text.get(), constants, with_callers ? values : nullptr,
                                                unaries, unary_fns, binaries, binary_fns, user_data, 0, nullptr);
    EK_FUZZ_CHECK(is_documented_parse_result(eval_ret));
    if (eval_ret == 0)
        EK_FUZZ_CHECK(!std::isnan(result));
    else
        EK_FUZZ_CHECK(std::isnan(result));
    // Parsing is deterministic: the same text and lists give the same verdict
    // (ENOMEM aside, which this target never provokes).
    if (ret != 0)
        EK_FUZZ_CHECK(eval_ret == ret);
    return 0;
}
