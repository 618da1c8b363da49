/*
 * An expression parsed once and evaluated many times: a fade-in gain in
 * decibels, with the caller's constants (t, fade, gain) and a caller
 * function (db). Errors come back as codes; the parser has already logged
 * why through the library's logger.
 */
#include <ekutil/ekutil.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Caller functions receive the user data given to the evaluation. */
static double db_to_gain(void *user_data, double db)
{
    (void)user_data;
    return pow(10.0, db / 20.0);
}

static const char *const constant_names[] = {"t", "fade", "gain", NULL};
static const char *const function_names[] = {"db", NULL};
static const EKExprUnaryFunc functions[] = {db_to_gain, NULL};

/* The library's message for a code, or the C library's for an errno value. */
static const char *error_text(int code, char *text, uint32_t size)
{
    if (ek_strerror(code, text, size) < 0 && code < 0)
        snprintf(text, size, "%s", strerror(EKUNERROR(code)));
    return text;
}

static int parse(EKExpr **expr, const char *text)
{
    char message[128];
    int ret = ek_expr_parse(expr, text, constant_names, function_names, functions, NULL, NULL, 0, NULL);
    if (ret < 0)
        fprintf(stderr, "cannot parse \"%s\": %s\n", text, error_text(ret, message, sizeof(message)));
    return ret;
}

int main(void)
{
    EKExpr *expr;
    double values[3] = {0, 2.0, -6.0}; /* t, fade, gain: in the order of constant_names */
    double t;

    if (parse(&expr, "min(t/fade, 1) * db(gain)") < 0)
        return 1;
    for (t = 0; t <= 3; t += 0.5) {
        values[0] = t;
        printf("t=%.1f  gain=%.4f\n", t, ek_expr_eval(expr, values, NULL));
    }
    ek_expr_free(expr);

    /* A syntax error fails with EKERROR(EINVAL) and leaves expr alone. */
    expr = NULL;
    if (parse(&expr, "min(t/fade, 1") != EKERROR(EINVAL) || expr)
        return 1;

    /* One-shot: parse, evaluate and free in one call. */
    {
        double result;
        int ret = ek_expr_parse_and_eval(&result, "2*fade + gain", constant_names, values, NULL, NULL, NULL,
                                         NULL, NULL, 0, NULL);
        printf("2*fade + gain = %g (%d)\n", result, ret);
        return ret < 0;
    }
}
