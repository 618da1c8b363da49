// Reading option values: as numbers, as text, and through the value-text
// parser into a caller's variable.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ekutil/error.h"
#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "ekutil/rational.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

// Number texts of ek_opt_get() are formatted into this many bytes.
constexpr size_t number_text_size = 128;

// Limit handed to ek_d2q() when q_of() has to approximate; 1 << 24 is 16777216.
constexpr int rational_read_bound = 1 << 24;

// Reads option name of obj as a number. -1 (a plain value) when there is no
// such field, with den and intnum cleared.
int read_by_name(void *obj, const char *name, int search_flags, const EKOption **o_out,
                 NumberTriple *t)
{
    void *holder;
    const EKOption *o = find_field(obj, name, search_flags, &holder);
    if (!o) {
        t->den = 0;
        t->intnum = 0;
        return -1;
    }
    // Reported before the read, so the caller learns the entry even when read_number() then
    // refuses its type, as it does for a string.
    if (o_out)
        *o_out = o;
    // read_number() fills only the members the type needs; the rest of t keeps what it held before
    // the call.
    return read_number(type_code(o), field_at(holder, o), t);
}

// An integer field comes back exactly, not through a double (which would
// round a 64-bit value); anything else is truncated toward zero.
int64_t int_of(const NumberTriple &t)
{
    // Integer reads leave num and den alone, which is what this test recognises. A rational 7/2
    // has den 2, goes through value() as 3.5 and yields 3.
    if (t.num == 1.0 && t.den == 1)
        return t.intnum;
    return trunc_to_int64(t.value());
}

// Integers within int32_t range and stored rationals come back unchanged, so 2/4 is not reduced.
// Flags are read unsigned: 0x80000000 is 2147483648, beyond the int32_t maximum, and is therefore
// approximated.
EKRational q_of(const NumberTriple &t)
{
    if (t.num == 1.0 && t.intnum >= std::numeric_limits<int32_t>::min() &&
        t.intnum <= std::numeric_limits<int32_t>::max())
        return EKRational{static_cast<int>(t.intnum), t.den};
    return ek_d2q(t.value(), rational_read_bound);
}

// A binary field: the block and its byte count. A released block (null,
// which ek_opt_free() leaves beside the old count) reads as empty.
struct BinaryValue {
    // Points into the option's own block; nothing is copied, so it is valid only until the field
    // is set or freed.
    const unsigned char *bytes;
    int32_t count;
};

BinaryValue binary_at(const unsigned char *field)
{
    // The count sits directly behind the pointer, the layout set_binary() writes.
    BinaryValue b{load<const unsigned char *>(field), load<int32_t>(field + sizeof(void *))};
    if (!b.bytes)
        b.count = 0;
    return b;
}

// Writes count bytes as uppercase hexadecimal pairs and a terminator; out
// holds 2 * count + 1 bytes.
void write_hex(const unsigned char *bytes, int32_t count, char *out)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Both callers keep count at 2^30 - 1 or less, so 2 * i + 1 fits in int32_t. With a count of 0
    // only the terminator is written and bytes may be null.
    for (int32_t i = 0; i < count; i++) {
        // The high half comes first: 0xAF gives 10 and 15, hence "AF".
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * static_cast<int64_t>(count)] = '\0';
}

// Formats a numeric field as snprintf does; the length the text needs, or
// -1 for a type without a number text.
int format_number(int code, const unsigned char *field, char *buf, size_t size)
{
    switch (code) {
    case EK_OPT_TYPE_FLAGS:
        return std::snprintf(buf, size, "0x%08X", load<uint32_t>(field));
    case EK_OPT_TYPE_INT:
        return std::snprintf(buf, size, "%d", load<int32_t>(field));
    case EK_OPT_TYPE_INT64:
        return std::snprintf(buf, size, "%" PRId64, load<int64_t>(field));
    case EK_OPT_TYPE_DOUBLE:
        // Six decimals are printed, so 0.5 reads "0.500000" and 1e-7 reads "0.000000".
        return std::snprintf(buf, size, "%f", load<double>(field));
    case EK_OPT_TYPE_FLOAT:
        return std::snprintf(buf, size, "%f", static_cast<double>(load<float>(field)));
    case EK_OPT_TYPE_RATIONAL: {
        const EKRational q = load<EKRational>(field);
        return std::snprintf(buf, size, "%d/%d", q.num, q.den);
    }
    default:
        return -1;
    }
}

// On success *out_val receives a newly allocated text that the caller must release; on failure it
// is not touched. A missing option is reported ahead of a null out_val.
int get_text(void *obj, const char *name, int search_flags, char **out_val)
{
    void *holder;
    const EKOption *o = find_field(obj, name, search_flags, &holder);
    if (!o)
        return EKERROR_OPTION_NOT_FOUND;
    if (!out_val)
        return EKERROR(EINVAL);
    const int code = type_code(o);
    const unsigned char *field = field_at(holder, o);
    if (code == EK_OPT_TYPE_STRING) {
        const char *stored = load<const char *>(field);
        // An unset string reads as an empty text, so success never hands out null.
        char *copy = ek_strdup(stored ? stored : "");
        if (!copy)
            return EKERROR(ENOMEM);
        *out_val = copy;
        return 0;
    }
    if (code == EK_OPT_TYPE_BINARY) {
        const BinaryValue b = binary_at(field);
        // Two digits per byte plus the terminator, computed in 64 bits so that doubling cannot
        // overflow: 3 bytes need 7.
        const int64_t size = 2 * static_cast<int64_t>(b.count) + 1;
        if (b.count < 0 || size > INT32_MAX)
            return EKERROR(EINVAL);
        auto *text = static_cast<char *>(ek_malloc(static_cast<uint32_t>(size)));
        if (!text)
            return EKERROR(ENOMEM);
        write_hex(b.bytes, b.count, text);
        *out_val = text;
        return 0;
    }
    char buf[number_text_size];
    const int length = format_number(code, field, buf, sizeof(buf));
    // snprintf returns the full length needed, so a result of 128 or more means the text was cut.
    // It is refused rather than returned short; a double of 1e200 ends here.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buf))
        return EKERROR(EINVAL);
    char *copy = ek_strdup(buf);
    if (!copy)
        return EKERROR(ENOMEM);
    *out_val = copy;
    return 0;
}

// A string field returns the stored pointer itself, possibly null, which the caller must not free.
// Other types are formatted into buf, and buf is returned.
const char *get_string_old(void *obj, const char *name, const EKOption **o_out, char *buf,
                           int buf_len)
{
    void *holder;
    const EKOption *o = find_field(obj, name, EK_OPT_SEARCH_CHILDREN, &holder);
    if (!o)
        return nullptr;
    const int code = type_code(o);
    // Only a string can do without a buffer. This exit comes before *o_out is written.
    if (code != EK_OPT_TYPE_STRING && (!buf || buf_len <= 0))
        return nullptr;
    if (o_out)
        *o_out = o;
    const unsigned char *field = field_at(holder, o);
    if (code == EK_OPT_TYPE_STRING)
        return load<const char *>(field);
    if (code == EK_OPT_TYPE_BINARY) {
        const BinaryValue b = binary_at(field);
        // Equivalent to requiring 2 * count + 1 <= buf_len. A buf_len of 7 gives 8 / 2 = 4 and
        // admits 3 bytes; 6 gives 3 and admits 2. The sum is 64-bit because buf_len may be
        // INT_MAX.
        if (b.count < 0 || b.count >= (static_cast<int64_t>(buf_len) + 1) / 2)
            return nullptr;
        write_hex(b.bytes, b.count, buf);
        return buf;
    }
    // A number text too long for buf is cut to buf_len - 1 characters and still returned, whereas
    // get_text() reports an error.
    return format_number(code, field, buf, static_cast<size_t>(buf_len)) < 0 ? nullptr : buf;
}

int flag_is_set(void *obj, const char *field_name, const char *flag_name)
{
    const EKOption *field = ek_opt_find(obj, field_name, nullptr, 0, 0);
    // If the field has no group, this lookup cannot return a constant, and the type test below
    // then yields 0.
    const EKOption *flag = ek_opt_find(obj, flag_name, field ? field->group : nullptr, 0, 0);
    int64_t value;
    if (!field || !flag || type_code(flag) != EK_OPT_TYPE_CONST ||
        ek_opt_get_int(obj, field_name, 0, &value) < 0)
        return 0;
    // The result is the shared bits, not 0 or 1: a field of 12 and a flag of 6 give 4. A constant
    // of several bits counts as set when any one of them is.
    return trunc_to_int32_wrapped(flag->default_value.number) &
           static_cast<int32_t>(static_cast<uint32_t>(value));
}

// parse_value() writes through out according to o's type, so Type must match exactly or the write
// would not fit T.
template <int Type, typename T>
int eval(void *obj, const EKOption *o, const char *val, T *out)
{
    if (!o || type_code(o) != Type || !val || !out)
        return EKERROR(EINVAL);
    // The result goes to out, not to obj's field; obj serves logging and named constants. Each
    // token is stored as it is parsed, so out may already have changed when a later token fails.
    return parse_value(obj, obj, o, out, val);
}

}  // namespace
}  // namespace ek::opt

using namespace ek::opt;

extern "C" {

int ek_opt_get(void *obj, const char *name, int search_flags, char **out_val)
{
    return get_text(obj, name, search_flags, out_val);
}

// An unknown name gives -1 here, not the EKERROR_OPTION_NOT_FOUND of ek_opt_get().
int ek_opt_get_int(void *obj, const char *name, int search_flags, int64_t *out_val)
{
    NumberTriple t;
    const int ret = read_by_name(obj, name, search_flags, nullptr, &t);
    if (ret < 0)
        return ret;
    if (!out_val)
        return EKERROR(EINVAL);
    *out_val = int_of(t);
    return 0;
}

// A 64-bit integer above 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
// ek_opt_get_int() returns it exactly.
int ek_opt_get_double(void *obj, const char *name, int search_flags, double *out_val)
{
    NumberTriple t;
    const int ret = read_by_name(obj, name, search_flags, nullptr, &t);
    if (ret < 0)
        return ret;
    if (!out_val)
        return EKERROR(EINVAL);
    *out_val = t.value();
    return 0;
}

int ek_opt_get_q(void *obj, const char *name, int search_flags, EKRational *out_val)
{
    NumberTriple t;
    const int ret = read_by_name(obj, name, search_flags, nullptr, &t);
    if (ret < 0)
        return ret;
    if (!out_val)
        return EKERROR(EINVAL);
    *out_val = q_of(t);
    return 0;
}

int ek_opt_flag_is_set(void *obj, const char *field_name, const char *flag_name)
{
    return flag_is_set(obj, field_name, flag_name);
}

// A stored -1 looks like a failure. *o_out stays untouched when the name is not found, so a caller
// that presets it to null can tell a missing option apart.
int64_t ek_get_int(void *obj, const char *name, const EKOption **o_out)
{
    NumberTriple t;
    return read_by_name(obj, name, 0, o_out, &t) < 0 ? -1 : int_of(t);
}

double ek_get_double(void *obj, const char *name, const EKOption **o_out)
{
    NumberTriple t;
    return read_by_name(obj, name, 0, o_out, &t) < 0 ? std::nan("") : t.value();
}

// Failure is reported as 0/0.
EKRational ek_get_q(void *obj, const char *name, const EKOption **o_out)
{
    NumberTriple t;
    return read_by_name(obj, name, 0, o_out, &t) < 0 ? EKRational{0, 0} : q_of(t);
}

const char *ek_get_string(void *obj, const char *name, const EKOption **o_out, char *buf,
                          int buf_len)
{
    return get_string_old(obj, name, o_out, buf, buf_len);
}

// For a value with a leading sign, *flags_out is input too: "+a" adds bits to what it already
// holds, so it must be initialised.
int ek_opt_eval_flags(void *obj, const EKOption *o, const char *val, int *flags_out)
{
    return eval<EK_OPT_TYPE_FLAGS>(obj, o, val, flags_out);
}

int ek_opt_eval_int(void *obj, const EKOption *o, const char *val, int *int_out)
{
    return eval<EK_OPT_TYPE_INT>(obj, o, val, int_out);
}

int ek_opt_eval_int64(void *obj, const EKOption *o, const char *val, int64_t *int64_out)
{
    return eval<EK_OPT_TYPE_INT64>(obj, o, val, int64_out);
}

int ek_opt_eval_float(void *obj, const EKOption *o, const char *val, float *float_out)
{
    return eval<EK_OPT_TYPE_FLOAT>(obj, o, val, float_out);
}

int ek_opt_eval_double(void *obj, const EKOption *o, const char *val, double *double_out)
{
    return eval<EK_OPT_TYPE_DOUBLE>(obj, o, val, double_out);
}

int ek_opt_eval_q(void *obj, const EKOption *o, const char *val, EKRational *q_out)
{
    return eval<EK_OPT_TYPE_RATIONAL>(obj, o, val, q_out);
}

}  // extern "C"
