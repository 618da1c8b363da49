// eval: one expression, with constants given on the command line.

#include "commands.h"
#include "report.h"

#include <ekutil/ekutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ektool {

namespace {

// The shortest decimal text that reads back as the same double.
std::string shortest_text(double value)
{
    char text[64];
    // Below 2^53 a double holds whole numbers exactly, so "%.0f" loses nothing. Without this
    // branch 100 would print as 1e+02, since the loop below stops at the first text that reads
    // back equal.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
        std::snprintf(text, sizeof(text), "%.0f", value);
        return text;
    }
    // 17 significant digits are enough for any finite double, so the loop ends with a match: 0.1
    // stops at precision 1, 1/3 at 16.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// The first operand is the expression, the rest are constants. names and values grow together, so
// an index means the same constant in both.
int run_eval(const Arguments &arguments)
{
    const std::vector<const char *> &operands = arguments.operands;
    if (operands.empty())
        return usage_error("missing expression");
    std::vector<std::string> names;
    std::vector<double> values;
    for (size_t i = 1; i < operands.size(); ++i) {
        const char *constant = operands[i];
        const char *equals = std::strchr(constant, '=');
        // Rejects "5" (no sign) and "=5" (no name).
        if (!equals || equals == constant)
            return usage_error("constant '%s' is not NAME=VALUE", printable(constant).c_str());
        char *end;
        const double value = ek_strtod(equals + 1, &end);
        // Rejects "x=", where nothing was read, and values with text left over after the number.
        if (end == equals + 1 || *end)
            return usage_error("invalid constant value in '%s'", printable(constant).c_str());
        names.emplace_back(constant, static_cast<size_t>(equals - constant));
        values.push_back(value);
    }
    // Filled only once names is complete, because growing names could move its strings and leave
    // these pointers dangling.
    std::vector<const char *> name_list;
    for (const std::string &name : names)
        name_list.push_back(name.c_str());
    // The null marks the end of the list, which has no separate count.
    name_list.push_back(nullptr);
    EKExpr *expr = nullptr;
    const int ret = ek_expr_parse(&expr, operands[0], name_list.data(), nullptr, nullptr, nullptr, nullptr, 0,
                                  nullptr);
    const std::string what = "cannot evaluate '" + printable(operands[0]) + "'";
    if (ret < 0)
        return fail(what, ret);
    const double result = ek_expr_eval(expr, values.data(), nullptr);
    ek_expr_free(expr);
    // Infinity passes this test and is printed as a result.
    if (std::isnan(result)) {
        message("%s: the value is not a number", what.c_str());
        return exit_failure;
    }
    out_printf("%s\n", shortest_text(result).c_str());
    return exit_ok;
}

}  // namespace

const Command eval_command = {
    "eval", "evaluate an expression", "EXPR [NAME=VALUE]...",
    "Evaluates an arithmetic expression and prints its value. NAME=VALUE pairs define constants;\n"
    "numbers take SI and binary prefixes (1k, 1Mi). An expression that starts with '-' and a\n"
    "letter needs '--' before it (ekutil eval -- -x x=2).\n"
    "\n"
    "  -h, --help  show this help and exit\n",
    {}, run_eval};

}  // namespace ektool
