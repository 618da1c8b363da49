// Setting option values: by number, by text, and from a dictionary.
#include <cstring>

#include "ekutil/dict.h"
#include "ekutil/error.h"
#include "ekutil/log.h"
#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

int set_number(void *obj, const char *name, const NumberTriple &t, int search_flags)
{
    void *holder;
    const EKOption *o = find_field(obj, name, search_flags, &holder);
    if (!o)
        return EKERROR_OPTION_NOT_FOUND;
    return store_number(obj, o, field_at(holder, o), t);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes hexadecimal digit pairs into a new block of length / 2 bytes.
int decode_hex(const char *text, size_t length, unsigned char **block_out)
{
    if (length % 2 != 0)
        return EKERROR(EINVAL);
    // The byte count is a signed 32-bit field.
    if (length / 2 > INT32_MAX)
        return EKERROR(ENOMEM);
    const size_t size = length / 2;
    auto *block = static_cast<unsigned char *>(ek_malloc(static_cast<uint32_t>(size)));
    if (!block)
        return EKERROR(ENOMEM);
    for (size_t i = 0; i < size; i++) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            ek_free(block);
            return EKERROR(EINVAL);
        }
        block[i] = static_cast<unsigned char>(high << 4 | low);
    }
    *block_out = block;
    return 0;
}

// The field is a block pointer followed at once by its int32_t byte count.
// Text that is not hexadecimal clears the field; when memory runs out the
// old value stays. The text is decoded before the old block is released, so
// it may even lie inside that block.
int set_binary(unsigned char *field, const char *val)
{
    const size_t length = std::strlen(val);
    unsigned char *block = nullptr;
    const int ret = decode_hex(val, length, &block);
    if (ret == EKERROR(ENOMEM))
        return ret;
    const int32_t count = ret < 0 ? 0 : static_cast<int32_t>(length / 2);
    ek_freep(field);
    store(field, block);
    store(field + sizeof(block), count);
    return ret;
}

// The copy is made before the old string is released: nothing is lost when
// memory runs out, and val may be the stored string itself.
int set_string(unsigned char *field, const char *val)
{
    char *copy = ek_strdup(val);
    if (!copy)
        return EKERROR(ENOMEM);
    ek_freep(field);
    store(field, copy);
    return 0;
}

int set_text(void *obj, const char *name, const char *val, int search_flags)
{
    void *holder;
    const EKOption *o = find_field(obj, name, search_flags, &holder);
    if (!o)
        return EKERROR_OPTION_NOT_FOUND;
    const int code = type_code(o);
    unsigned char *field = field_at(holder, o);
    if (!val) {
        if (code != EK_OPT_TYPE_STRING)
            return EKERROR(EINVAL);
        ek_freep(field);
        return 0;
    }
    if (!has_field_type(code)) {
        ek_log(obj, EK_LOG_ERROR, "Invalid option type.\n");
        return EKERROR(EINVAL);
    }
    switch (code) {
    case EK_OPT_TYPE_STRING:
        return set_string(field, val);
    case EK_OPT_TYPE_BINARY:
        return set_binary(field, val);
    default:
        return parse_value(obj, holder, o, field, val);
    }
}

const EKOption *set_old(void *obj, const char *name, const NumberTriple &t)
{
    const EKOption *o = ek_opt_find(obj, name, nullptr, 0, 0);
    return set_number(obj, name, t, 0) < 0 ? nullptr : o;
}

int set_dict(void *obj, EKDictionary **dict_ptr)
{
    if (!dict_ptr)
        return EKERROR(EINVAL);
    // Unknown pairs are kept case-sensitively so that keys differing only in
    // case all survive.
    EKDictionary *kept = nullptr;
    int ret = 0;
    for (const EKDictionaryEntry *e = ek_dict_get(*dict_ptr, "", nullptr, EK_DICT_PREFIX_MATCH); e;
         e = ek_dict_get(*dict_ptr, "", e, EK_DICT_PREFIX_MATCH)) {
        const int r = set_text(obj, e->key, e->value, 0);
        if (r == EKERROR_OPTION_NOT_FOUND) {
            if (ek_dict_set(&kept, e->key, e->value, EK_DICT_CASE_SENSITIVE) < 0) {
                // The caller keeps the whole dictionary rather than losing
                // pairs that could not be copied.
                ek_dict_free(&kept);
                return EKERROR(ENOMEM);
            }
        } else if (r < 0) {
            ek_log(obj, EK_LOG_ERROR, "Error setting option %s to value %s.\n", e->key, e->value);
            ret = r;
            break;
        }
    }
    ek_dict_free(dict_ptr);
    *dict_ptr = kept;
    return ret;
}

}  // namespace
}  // namespace ek::opt

using namespace ek::opt;

extern "C" {

int ek_opt_set(void *obj, const char *name, const char *val, int search_flags)
{
    return set_text(obj, name, val, search_flags);
}

int ek_opt_set_int(void *obj, const char *name, int64_t val, int search_flags)
{
    return set_number(obj, name, NumberTriple{1.0, 1, val}, search_flags);
}

int ek_opt_set_double(void *obj, const char *name, double val, int search_flags)
{
    return set_number(obj, name, NumberTriple{val, 1, 1}, search_flags);
}

int ek_opt_set_q(void *obj, const char *name, EKRational val, int search_flags)
{
    return set_number(obj, name, NumberTriple{static_cast<double>(val.num), val.den, 1},
                      search_flags);
}

const EKOption *ek_set_int(void *obj, const char *name, int64_t n)
{
    return set_old(obj, name, NumberTriple{1.0, 1, n});
}

const EKOption *ek_set_double(void *obj, const char *name, double n)
{
    return set_old(obj, name, NumberTriple{n, 1, 1});
}

const EKOption *ek_set_q(void *obj, const char *name, EKRational n)
{
    return set_old(obj, name, NumberTriple{static_cast<double>(n.num), n.den, 1});
}

int ek_set_string3(void *obj, const char *name, const char *val, int alloc, const EKOption **o_out)
{
    (void)alloc;
    if (o_out)
        *o_out = ek_opt_find(obj, name, nullptr, 0, 0);
    return set_text(obj, name, val, 0);
}

int ek_opt_set_dict(void *obj, EKDictionary **dict_ptr) { return set_dict(obj, dict_ptr); }

}  // extern "C"
