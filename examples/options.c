/*
 * Configuring a structure by name: a class with an option table, defaults,
 * an option string "key=value:key=value", reading values back as text, and
 * the listing of the options, which goes through the logger (standard
 * error by default).
 */
#include <ekutil/ekutil.h>

#include <stddef.h>
#include <stdio.h>

/* A class context: the first member points to the class. */
typedef struct Scaler {
    const EKClass *class;
    int width;
    int height;
    int algorithm;
    double sharpness;
    EKRational aspect;
    char *label;
} Scaler;

#define VIDEO EK_OPT_FLAG_VIDEO

static const EKOption scaler_options[] = {
    {"width", "output width", offsetof(Scaler, width), EK_OPT_TYPE_INT, {.number = 640}, 1, 8192, VIDEO, NULL},
    {"height", "output height", offsetof(Scaler, height), EK_OPT_TYPE_INT, {.number = 480}, 1, 8192, VIDEO, NULL},
    {"algorithm", "how to scale", offsetof(Scaler, algorithm), EK_OPT_TYPE_INT, {.number = 1}, 0, 2, VIDEO,
     "algorithm"},
    /* Named values of the group "algorithm": no field of their own. */
    {"fast", "nearest neighbour", 0, EK_OPT_TYPE_CONST, {.number = 0}, 0, 0, VIDEO, "algorithm"},
    {"bicubic", "bicubic", 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, VIDEO, "algorithm"},
    {"lanczos", "Lanczos", 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, VIDEO, "algorithm"},
    {"sharpness", "0 soft to 1 sharp", offsetof(Scaler, sharpness), EK_OPT_TYPE_DOUBLE, {.number = 0.3}, 0, 1,
     VIDEO, NULL},
    {"aspect", "sample aspect ratio", offsetof(Scaler, aspect), EK_OPT_TYPE_RATIONAL, {.number = 1}, 0, 100,
     VIDEO, NULL},
    {"label", "a name for the logs", offsetof(Scaler, label), EK_OPT_TYPE_STRING, {.text = "scaler"}, 0, 0,
     VIDEO, NULL},
    {NULL, NULL, 0, 0, {0}, 0, 0, 0, NULL},
};

static const EKClass scaler_class = {
    "Scaler", ek_default_item_name, scaler_options, EKUTIL_VERSION_INT, 0, 0, NULL, NULL,
};

static void print_option(Scaler *scaler, const char *name)
{
    char *value = NULL;
    if (ek_opt_get(scaler, name, 0, &value) >= 0)
        printf("  %-10s %s\n", name, value);
    ek_free(value);
}

int main(void)
{
    Scaler scaler = {&scaler_class, 0, 0, 0, 0, {0, 0}, NULL};
    const char *names[] = {"width", "height", "algorithm", "sharpness", "aspect", "label"};
    size_t i;
    int ret;

    ek_opt_set_defaults(&scaler);
    /* A number may be an expression, and a value may name a constant of the
     * option's group. */
    ret = ek_set_options_string(&scaler, "width=1920*2/3:height=720:algorithm=lanczos:aspect=4/3:label=hd",
                                "=", ":");
    if (ret < 0) {
        ek_opt_free(&scaler);
        return 1;
    }
    printf("%d options set:\n", ret);
    for (i = 0; i < sizeof(names) / sizeof(names[0]); i++)
        print_option(&scaler, names[i]);

    /* An unknown key and a value out of range fail; the reason is logged
     * with the object as context. */
    if (ek_set_options_string(&scaler, "widht=3", "=", ":") != EKERROR_OPTION_NOT_FOUND ||
        ek_set_options_string(&scaler, "sharpness=2", "=", ":") != EKERROR(ERANGE)) {
        ek_opt_free(&scaler);
        return 1;
    }

    /* The listing of every video option. */
    ek_opt_show2(&scaler, NULL, VIDEO, 0);
    ek_opt_free(&scaler);
    return 0;
}
