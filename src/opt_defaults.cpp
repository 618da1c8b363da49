// Defaults of an option table and "key=value" option strings.
#include <climits>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "ekutil/rational.h"
#include "ekutil/str.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

void set_defaults(void *obj, int mask, int flags)
{
    // The setters' results are not examined: a default the option refuses
    // (logged by the setter) leaves that field as it was.
    for (const EKOption *o = ek_opt_next(obj, nullptr); o; o = ek_opt_next(obj, o)) {
        if ((o->flags & mask) != flags)
            continue;
        const int code = type_code(o);
        const double number = o->default_value.number;
        switch (code) {
        case EK_OPT_TYPE_FLAGS:
        case EK_OPT_TYPE_INT:
            ek_opt_set_int(obj, o->name, trunc_to_int32_wrapped(number), 0);
            break;
        case EK_OPT_TYPE_INT64: {
            // When adding 0.6 changes nothing, the default's units are not
            // exact in a double.
            const double bumped = number + 0.6;
            if (bumped == number)
                ek_log(obj, EK_LOG_DEBUG, "loss of precision in default of %s\n", o->name);
            ek_opt_set_int(obj, o->name, trunc_to_int64(number), 0);
            break;
        }
        case EK_OPT_TYPE_DOUBLE:
        case EK_OPT_TYPE_FLOAT:
            ek_opt_set_double(obj, o->name, number, 0);
            break;
        case EK_OPT_TYPE_STRING:
            ek_opt_set(obj, o->name, o->default_value.text, 0);
            break;
        case EK_OPT_TYPE_RATIONAL:
            ek_opt_set_q(obj, o->name, ek_d2q(number, INT_MAX), 0);
            break;
        case EK_OPT_TYPE_BINARY:
        case EK_OPT_TYPE_CONST:
            break;
        default:
            ek_log(obj, EK_LOG_DEBUG, "EKOption type %d of option %s not implemented yet\n", code,
                   o->name);
            break;
        }
    }
}

bool is_one_of(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

int set_pairs(void *obj, const char *opts, const char *key_val_sep, const char *pairs_sep)
{
    int count = 0;
    while (*opts) {
        char *key = ek_get_token(&opts, key_val_sep);
        if (!key)
            return EKERROR(ENOMEM);
        if (!*key || !is_one_of(*opts, key_val_sep)) {
            ek_log(obj, EK_LOG_ERROR,
                   "Missing key or no key/value separator found after key '%s'\n", key);
            ek_free(key);
            return EKERROR(EINVAL);
        }
        opts++;
        char *value = ek_get_token(&opts, pairs_sep);
        if (!value) {
            ek_free(key);
            return EKERROR(ENOMEM);
        }
        ek_log(obj, EK_LOG_DEBUG, "Setting value '%s' for key '%s'\n", value, key);
        const int ret = ek_opt_set(obj, key, value, 0);
        if (ret == EKERROR_OPTION_NOT_FOUND)
            ek_log(obj, EK_LOG_ERROR, "Key '%s' not found.\n", key);
        ek_free(key);
        ek_free(value);
        if (ret < 0)
            return ret;
        count++;
        if (!*opts)
            break;
        opts++;
    }
    return count;
}

// The pairs are read from a private copy: the text may be the value of a
// string field that one of its own pairs replaces (and so releases).
int set_options_string(void *obj, const char *opts, const char *key_val_sep,
                       const char *pairs_sep)
{
    if (!opts)
        return 0;
    if (!key_val_sep || !pairs_sep)
        return EKERROR(EINVAL);
    if (!*opts)
        return 0;
    char *copy = ek_strdup(opts);
    if (!copy)
        return EKERROR(ENOMEM);
    const int ret = set_pairs(obj, copy, key_val_sep, pairs_sep);
    ek_free(copy);
    return ret;
}

}  // namespace
}  // namespace ek::opt

using namespace ek::opt;

extern "C" {

void ek_opt_set_defaults(void *obj) { set_defaults(obj, 0, 0); }

void ek_opt_set_defaults2(void *obj, int mask, int flags) { set_defaults(obj, mask, flags); }

int ek_set_options_string(void *obj, const char *opts, const char *key_val_sep,
                          const char *pairs_sep)
{
    return set_options_string(obj, opts, key_val_sep, pairs_sep);
}

}  // extern "C"
