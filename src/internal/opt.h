// Internals shared by the option sources: the number triple with its one
// storing and one reading rule, the value-text parser, and field lookup.
#pragma once

#include <cstdint>
#include <cstring>

#include "ekutil/opt.h"

namespace ek::opt {

// A numeric value in transit: num * intnum / den. Keeping the integer apart
// lets a 64-bit integer reach a 64-bit field without passing through a
// double.
struct NumberTriple {
    double num = 1.0;
    int den = 1;
    int64_t intnum = 1;

    double value() const { return num * static_cast<double>(intnum) / den; }
};

// The type code of an entry. Tables may hold codes that are no enumerator
// (they are skipped or refused), so the field is read as the int it is
// rather than trusting the enumeration's range.
inline int type_code(const EKOption *o)
{
    static_assert(sizeof(EKOptionType) == sizeof(int));
    int code;
    std::memcpy(&code, &o->type, sizeof(code));
    return code;
}

// True for the eight codes that describe a field (flags .. binary).
inline bool has_field_type(int code)
{
    return code >= EK_OPT_TYPE_FLAGS && code <= EK_OPT_TYPE_BINARY;
}

// The class of a class context; null when obj holds none.
inline const EKClass *class_of(const void *obj)
{
    const EKClass *cls;
    std::memcpy(&cls, obj, sizeof(cls));
    return cls;
}

// Fields may lie at any offset a table gives, so they are copied in and out
// rather than accessed through typed pointers.
template <typename T>
T load(const void *src)
{
    T value;
    std::memcpy(&value, src, sizeof(value));
    return value;
}

template <typename T>
void store(void *dst, T value)
{
    std::memcpy(dst, &value, sizeof(value));
}

inline unsigned char *field_at(void *holder, const EKOption *o)
{
    return static_cast<unsigned char *>(holder) + o->offset;
}

// Conversions from double that are defined for every input: truncation
// toward zero, saturating at the signed 64-bit range, NaN giving 0.
int64_t trunc_to_int64(double d);
// The same, then wrapped to 32 bits (two's complement).
int32_t trunc_to_int32_wrapped(double d);

// Looks name up as every setter and getter does: ek_opt_find2 with no group
// and no required flags. Null when there is no option, when the search has
// no real structure (class only), or when the entry has no field (offset 0
// holds the class pointer). *holder receives the structure that holds it.
const EKOption *find_field(void *obj, const char *name, int search_flags, void **holder);

// Reads a field (or a variable of the field's type) of option type code
// into *out, which starts as (1.0, 1, 1). EKERROR(EINVAL) for a type
// without a numeric reading.
int read_number(int code, const void *src, NumberTriple *out);

// Checks t against o's bounds and stores it by o's type at dst. Messages
// are logged on log_ctx. 0 or a negative error code; dst is unchanged on
// failure.
int store_number(void *log_ctx, const EKOption *o, void *dst, const NumberTriple &t);

// Parses a value text for a numeric option o into dst (a field, or the
// caller's variable of the field's type). Named constants are looked up in
// const_holder, messages logged on log_ctx.
int parse_value(void *log_ctx, void *const_holder, const EKOption *o, void *dst,
                const char *val);

}  // namespace ek::opt
