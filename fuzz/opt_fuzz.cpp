// Applies arbitrary option strings and value texts to a structure with a
// field of every option type (and a child with options of its own), reads
// every option back as text and as numbers, and releases the fields.

#include <cctype>
#include <cerrno>
#include <initializer_list>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "ekutil/error.h"
#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "ekutil/version.h"
#include "fuzz_input.h"

namespace {

// The entry function keeps one Obj and one Child on the stack, fills them from their option
// tables, applies one option string and then single sets, checking return codes and fields as it
// goes. The library sees only object addresses, so it depends on the class pointers, the field
// offsets and next_child() to reach the fields. Those pointers must therefore be in place before
// the first option call. read_everything() runs once after the last set, and both objects are
// freed only after that.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Child {
    const EKClass *cls;
    int level;
    char *name;
};

const EKOption child_options[] = {
    {"level", nullptr, offsetof(Child, level), EK_OPT_TYPE_INT, {.number = 3}, -10, 10, 0, nullptr},
    {"name", nullptr, offsetof(Child, name), EK_OPT_TYPE_STRING, {.text = nullptr}, 0, 0, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};

const EKClass child_class = {"child", ek_default_item_name, child_options, EKUTIL_VERSION_INT, 0, 0,
                             nullptr, nullptr};

struct Obj {
    const EKClass *cls;
    int flags;
    int small;
    int wide;
    int64_t big;
    double d;
    float fl;
    char *s;
    EKRational q;
    uint8_t *bin;
    // The option table gives only the offset of bin, so the library can find this length only by
    // its position. Keep it directly after the pointer.
    int32_t bin_size;
    Child *child;
};

// Walks a list of one: a null prev yields the child, and any other prev ends the walk.
void *next_child(void *obj, void *prev)
{
    return prev ? nullptr : static_cast<Obj *>(obj)->child;
}

#define OFF(field) static_cast<int>(offsetof(Obj, field))
// Constants share the unit string of the option they belong to ("fl" or "m") and have no field.
// Offset 0 is where cls lies, so "nofield" has no storage of its own either. "hi" is 2^31, within
// the flags maximum of 2^32 - 1 but above what a positive 32-bit int can hold.
const EKOption obj_options[] = {
    {"flags", nullptr, OFF(flags), EK_OPT_TYPE_FLAGS, {.number = 4}, 0, 4294967295.0, 0, "fl"},
    {"a", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, 0, "fl"},
    {"b", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, 0, "fl"},
    {"hi", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 2147483648.0}, 0, 0, 0, "fl"},
    {"small", nullptr, OFF(small), EK_OPT_TYPE_INT, {.number = 1}, -5, 100, 0, "m"},
    {"fast", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, 0, "m"},
    {"slow", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, 0, "m"},
    {"wide", nullptr, OFF(wide), EK_OPT_TYPE_INT, {.number = 0}, -kInf, kInf, 0, nullptr},
    {"big", nullptr, OFF(big), EK_OPT_TYPE_INT64, {.number = 7}, -kInf, kInf, 0, nullptr},
    {"d", nullptr, OFF(d), EK_OPT_TYPE_DOUBLE, {.number = 0.5}, -kInf, kInf, 0, nullptr},
    {"fl", nullptr, OFF(fl), EK_OPT_TYPE_FLOAT, {.number = 0.25}, -kInf, kInf, 0, nullptr},
    {"s", nullptr, OFF(s), EK_OPT_TYPE_STRING, {.text = "abc"}, 0, 0, 0, nullptr},
    {"q", nullptr, OFF(q), EK_OPT_TYPE_RATIONAL, {.number = 0.5}, -kInf, kInf, 0, nullptr},
    {"bin", nullptr, OFF(bin), EK_OPT_TYPE_BINARY, {.number = 0}, 0, 0, 0, nullptr},
    {"nofield", nullptr, 0, EK_OPT_TYPE_INT, {.number = 0}, 0, 10, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
#undef OFF

const EKClass obj_class = {"fuzzobj", ek_default_item_name, obj_options, EKUTIL_VERSION_INT, 0, 0,
                           next_child, nullptr};

// "level" and "name" exist only in the child's table, "a" is a constant without a field, and
// "missing" is in neither table, so failing lookups are exercised too.
const char *const option_names[] = {"flags", "small", "wide", "big", "d", "fl", "s", "q", "bin",
                                    "nofield", "a", "level", "name", "missing"};
constexpr size_t option_count = sizeof option_names / sizeof option_names[0];

// Positive values are refused here; callers of ek_set_options_string() accept those before asking.
bool is_setter_result(int ret)
{
    return ret == 0 || ret == EKERROR_OPTION_NOT_FOUND || ret == EKERROR(ERANGE) || ret == EKERROR(EINVAL) ||
           ret == EKERROR(ENOMEM);
}

// An empty text passes, as a bin of size 0 needs; callers check the length themselves.
bool is_upper_hex(const char *s)
{
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s)) && !(*s >= 'A' && *s <= 'F'))
            return false;
    return true;
}

void read_everything(Obj *obj)
{
    for (const char *name : option_names) {
        // Two passes, with 0 and with the flag; the step relies on the flag being positive.
        for (int search = 0; search <= EK_OPT_SEARCH_CHILDREN; search += EK_OPT_SEARCH_CHILDREN) {
            // Starts as a non-null pointer that is no heap block, so a success that stored nothing
            // would not pass quietly through strlen() and ek_free().
            char *text = reinterpret_cast<char *>(obj);
            const int ret = ek_opt_get(obj, name, search, &text);
            EK_FUZZ_CHECK(ret == 0 || ret == EKERROR_OPTION_NOT_FOUND || ret == EKERROR(EINVAL) ||
                          ret == EKERROR(ENOMEM));
            if (ret == 0) {
                const size_t len = std::strlen(text);
                // Always "0x" and eight digits: the default 4 reads as "0x00000004".
                if (std::strcmp(name, "flags") == 0)
                    EK_FUZZ_CHECK(len == 10 && std::strncmp(text, "0x", 2) == 0 && is_upper_hex(text + 2));
                if (std::strcmp(name, "bin") == 0)
                    EK_FUZZ_CHECK(len == 2 * static_cast<size_t>(obj->bin_size) && is_upper_hex(text));
                if (std::strcmp(name, "s") == 0)
                    EK_FUZZ_CHECK(std::strcmp(text, obj->s ? obj->s : "") == 0);
                if (std::strcmp(name, "small") == 0 || std::strcmp(name, "wide") == 0 ||
                    std::strcmp(name, "big") == 0) {
                    int64_t n = 0;
                    EK_FUZZ_CHECK(ek_opt_get_int(obj, name, search, &n) == 0);
                    EK_FUZZ_CHECK(std::to_string(n) == text);
                }
                ek_free(text);
            }
            // Only the return codes are checked below, so the values need no initialisation.
            int64_t n;
            double d;
            EKRational q;
            const int ri = ek_opt_get_int(obj, name, search, &n);
            const int rd = ek_opt_get_double(obj, name, search, &d);
            const int rq = ek_opt_get_q(obj, name, search, &q);
            for (int r : {ri, rd, rq})
                EK_FUZZ_CHECK(r == 0 || r == -1 || r == EKERROR(EINVAL));
        }
        // Too small for some values, such as the ten characters of flags, so the limit of the
        // buffer is put to the test.
        char buf[8];
        const char *text = ek_get_string(obj, name, nullptr, buf, sizeof buf);
        if (text && text == buf)
            EK_FUZZ_CHECK(ek_fuzz::terminated_within(buf, sizeof buf));
        (void)ek_opt_flag_is_set(obj, "flags", name);
    }
    // Bounds hold for every value that a setter accepted.
    EK_FUZZ_CHECK(obj->small >= -5 && obj->small <= 100);
    EK_FUZZ_CHECK(obj->child->level >= -10 && obj->child->level <= 10);
    EK_FUZZ_CHECK(obj->bin_size >= 0 && (obj->bin_size == 0 || obj->bin != nullptr));
}

} // namespace

// Input is used as a separator choice, the option string, then rounds of name, search flag, how
// byte and value until no bytes remain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    FuzzedDataProvider input(data, size);
    Child child{&child_class, 0, nullptr};
    Obj obj{};
    obj.cls = &obj_class;
    obj.child = &child;
    ek_opt_set_defaults(&obj);
    ek_opt_set_defaults(&child);

    static const char *const separators[][2] = {{"=", ":"}, {"=", ","}, {":=", ";,"}, {"", ""}, {"=", ""}};
    // The 4 is the last index of separators and must change with the table.
    const auto &sep = separators[input.ConsumeIntegralInRange<size_t>(0, 4)];
    const std::string opts = input.ConsumeRandomLengthString(512);
    ek_fuzz::Text opts_text(reinterpret_cast<const uint8_t *>(opts.data()), opts.size());
    const int applied = ek_set_options_string(&obj, opts_text.get(), sep[0], sep[1]);
    EK_FUZZ_CHECK(applied >= 0 || is_setter_result(applied));

    while (input.remaining_bytes() > 0) {
        const char *name = option_names[input.ConsumeIntegralInRange<size_t>(0, option_count - 1)];
        const int search = input.ConsumeBool() ? EK_OPT_SEARCH_CHILDREN : 0;
        const uint8_t how = input.ConsumeIntegral<uint8_t>();
        const std::string value = input.ConsumeRandomLengthString(256);
        ek_fuzz::Text value_text(reinterpret_cast<const uint8_t *>(value.data()), value.size());
        if (how % 8 == 7 && obj.s) {
            // The string field's own value, as an option string and as the
            // value text of a setter: the field may be replaced under it.
            const std::string before = obj.s;
            // A how of 7 sets the named option from obj.s; 15 parses obj.s as an option string.
            const int ret = how & 8 ? ek_set_options_string(&obj, obj.s, sep[0], sep[1])
                                    : ek_opt_set(&obj, name, obj.s, search);
            EK_FUZZ_CHECK(ret >= 0 || is_setter_result(ret));
            // Compares with the copy taken beforehand, because setting s from itself may release
            // the old text.
            if (!(how & 8) && ret == 0 && std::strcmp(name, "s") == 0)
                EK_FUZZ_CHECK(obj.s && before == obj.s);
            continue;
        }
        const int ret = ek_opt_set(&obj, name, value_text.get(), search);
        EK_FUZZ_CHECK(is_setter_result(ret));
        if (ret == 0 && std::strcmp(name, "s") == 0)
            EK_FUZZ_CHECK(obj.s && std::strcmp(obj.s, value_text.get()) == 0);
        // Measures the text, not value.size(), because a zero byte ends it early: "AB", a zero
        // byte and "CD" count as two digits, so one byte.
        if (ret == 0 && std::strcmp(name, "bin") == 0)
            EK_FUZZ_CHECK(static_cast<size_t>(obj.bin_size) * 2 == std::strlen(value_text.get()));
    }

    read_everything(&obj);
    ek_opt_free(&obj);
    ek_opt_free(&child);
    // Freed fields must also be reset to null, so that neither object keeps a dangling pointer.
    EK_FUZZ_CHECK(obj.s == nullptr && obj.bin == nullptr && child.name == nullptr);
    return 0;
}
