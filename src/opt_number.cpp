// The number triple's storing and reading rules and the value-text parser:
// the one path by which every numeric value enters or leaves a field.
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "ekutil/error.h"
#include "ekutil/expr.h"
#include "ekutil/log.h"
#include "ekutil/opt.h"
#include "ekutil/rational.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

// Numeric values stored into rational fields are bounded by 2^24 when they
// need approximating.
constexpr int rational_store_bound = 1 << 24;

// Tokens of a value text are cut after this many characters.
constexpr size_t max_token_length = 255;

// Nearest integer, halves to even, independent of the floating-point
// environment's rounding mode. Infinities and NaN pass through.
double round_half_even(double x)
{
    double r = std::floor(x);
    const double diff = x - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// A double rounded to float as the hardware does (to nearest, ties to even),
// but without the undefined behaviour of converting a finite value beyond
// the float range: from FLT_MAX plus half its unit in the last place on,
// the result is an infinity.
float to_float(double d)
{
    constexpr double overflow =
        static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    if (std::isfinite(d) && std::fabs(d) >= overflow)
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The integer a flags, int or int64 field receives: num / den rounded, times
// intnum modulo 2^64.
int64_t integer_of(const NumberTriple &t)
{
    const uint64_t rounded = static_cast<uint64_t>(trunc_to_int64(round_half_even(t.num / t.den)));
    return static_cast<int64_t>(rounded * static_cast<uint64_t>(t.intnum));
}

EKRational rational_of(const NumberTriple &t)
{
    const double whole = t.num * static_cast<double>(t.intnum);
    if (whole == std::trunc(whole) && whole >= std::numeric_limits<int32_t>::min() &&
        whole <= std::numeric_limits<int32_t>::max())
        return EKRational{static_cast<int>(whole), t.den};
    return ek_d2q(whole / t.den, rational_store_bound);
}

// The value of one token: a named constant of o's group, a keyword, or an
// expression.
int token_value(void *log_ctx, void *const_holder, const EKOption *o, const char *token,
                double *value)
{
    if (o->group) {
        const EKOption *c = ek_opt_find(const_holder, token, o->group, 0, 0);
        if (c && type_code(c) == EK_OPT_TYPE_CONST) {
            *value = c->default_value.number;
            return 0;
        }
    }
    struct Keyword {
        const char *name;
        double value;
    };
    const Keyword keywords[] = {
        {"default", o->default_value.number}, {"max", o->max}, {"min", o->min},
        {"none", 0.0},                        {"all", -1.0},
    };
    for (const Keyword &k : keywords) {
        if (std::strcmp(token, k.name) == 0) {
            *value = k.value;
            return 0;
        }
    }
    static constexpr const char *constant_names[] = {"PI", "E", "QP2LAMBDA", nullptr};
    static constexpr double constant_values[] = {std::numbers::pi, std::numbers::e, 118.0};
    return ek_expr_parse_and_eval(value, token, constant_names, constant_values, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0, log_ctx);
}

}  // namespace

int64_t trunc_to_int64(double d)
{
    constexpr double limit = 0x1p63;
    if (std::isnan(d))
        return 0;
    if (d >= limit)
        return std::numeric_limits<int64_t>::max();
    if (d < -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

int32_t trunc_to_int32_wrapped(double d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(trunc_to_int64(d)));
}

int read_number(int code, const void *src, NumberTriple *out)
{
    switch (code) {
    case EK_OPT_TYPE_FLAGS:
        out->intnum = load<uint32_t>(src);
        return 0;
    case EK_OPT_TYPE_INT:
        out->intnum = load<int32_t>(src);
        return 0;
    case EK_OPT_TYPE_INT64:
        out->intnum = load<int64_t>(src);
        return 0;
    case EK_OPT_TYPE_FLOAT:
        out->num = load<float>(src);
        return 0;
    case EK_OPT_TYPE_DOUBLE:
        out->num = load<double>(src);
        return 0;
    case EK_OPT_TYPE_RATIONAL: {
        const EKRational q = load<EKRational>(src);
        out->intnum = q.num;
        out->den = q.den;
        return 0;
    }
    default:
        return EKERROR(EINVAL);
    }
}

int store_number(void *log_ctx, const EKOption *o, void *dst, const NumberTriple &t)
{
    const int code = type_code(o);
    // A number has no place in a string or binary field (nor in an entry
    // that is no field type); that is refused before any bound is consulted,
    // so it never produces a range message.
    if (!has_field_type(code) || code == EK_OPT_TYPE_STRING || code == EK_OPT_TYPE_BINARY)
        return EKERROR(EINVAL);

    // The bounds compare products, not a quotient, so a zero or negative
    // denominator is judged as the two sides scale. NaN passes.
    const double scaled = t.num * static_cast<double>(t.intnum);
    if (scaled > o->max * t.den || scaled < o->min * t.den) {
        ek_log(log_ctx, EK_LOG_ERROR, "Value %f for parameter '%s' out of range\n", t.value(),
               o->name);
        return EKERROR(ERANGE);
    }

    switch (code) {
    case EK_OPT_TYPE_FLAGS:
    case EK_OPT_TYPE_INT:
        store(dst, static_cast<int32_t>(static_cast<uint32_t>(integer_of(t))));
        break;
    case EK_OPT_TYPE_INT64:
        store(dst, integer_of(t));
        break;
    case EK_OPT_TYPE_DOUBLE:
        store(dst, t.value());
        break;
    case EK_OPT_TYPE_FLOAT:
        store(dst, to_float(t.value()));
        break;
    case EK_OPT_TYPE_RATIONAL:
        store(dst, rational_of(t));
        break;
    }
    return 0;
}

int parse_value(void *log_ctx, void *const_holder, const EKOption *o, void *dst, const char *val)
{
    const int code = type_code(o);
    bool first = true;
    const char *cursor = val;
    for (;;) {
        char op = 0;
        if (*cursor == '+' || *cursor == '-')
            op = *cursor++;
        const char *token_start = cursor;
        // The scan stops at the cut: a long value is read in time linear in
        // its length, not once more for every token.
        size_t length = 0;
        while (length < max_token_length && cursor[length] && cursor[length] != '+' && cursor[length] != '-')
            ++length;
        char token[max_token_length + 1];
        std::memcpy(token, cursor, length);
        token[length] = '\0';
        cursor += length;

        double v;
        int ret = token_value(log_ctx, const_holder, o, token, &v);
        if (ret < 0) {
            ek_log(log_ctx, EK_LOG_ERROR, "Unable to parse option value \"%s\"\n", token_start);
            return ret;
        }

        if (op) {
            NumberTriple current;
            read_number(code, dst, &current);
            if (code == EK_OPT_TYPE_FLAGS) {
                // Bit arithmetic on the current value, even for the first
                // token: "+a" adds a's bits to what is already set.
                const int64_t c = current.intnum;
                const int64_t bits = trunc_to_int64(v);
                v = static_cast<double>(op == '+' ? (c | bits) : (c & ~bits));
            } else if (first) {
                // A leading sign is only a sign; the current value (which
                // may be an infinity or NaN) plays no part.
                v = op == '+' ? v : -v;
            } else {
                const double c = current.value();
                v = op == '+' ? c + v : c - v;
            }
        }

        ret = store_number(log_ctx, o, dst, NumberTriple{v, 1, 1});
        if (ret < 0)
            return ret;
        if (*cursor == '\0')
            return 0;
        first = false;
    }
}

}  // namespace ek::opt
