// Option system: lookup, setting, reading, defaults, option strings and the
// listing, on small test classes holding every option type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "allocation_failures.h"
#include "ekutil/ekutil.h"

namespace {

// ---------------------------------------------------------------- logging

struct LogLine {
    void *ctx;  // may be a context that lived only during the call
    std::string class_name;
    int level;
    std::string text;      // the message alone
    std::string prefixed;  // as the logger prints it, prefix included
};

// Shared by all tests and filled by capture in call order. SetUp empties it, and tests that check
// several calls clear it between them.
std::vector<LogLine> g_log;
// Passed by address to ek_log_format_line, so the line state carries over from one message to the
// next. A message that continues an unfinished line then gets no second prefix.
int g_at_line_start = 1;

// Relies on each context starting with its class pointer, which is why every test struct here has
// cls as its first field. A null class pointer gives an empty name.
const char *class_name_of(void *ctx)
{
    const EKClass *cls;
    std::memcpy(&cls, ctx, sizeof(cls));
    return cls ? cls->name : "";
}

// Formats each message twice, once as bare text and once as the logger prints it. Formatting uses
// up a va_list, so the copy has to be taken before either pass. Text beyond 1023 characters is cut
// in the bare form.
void capture(void *ctx, int level, const char *fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char raw[1024];
    std::vsnprintf(raw, sizeof(raw), fmt, copy);
    va_end(copy);
    char line[1024];
    ek_log_format_line(ctx, level, fmt, args, line, sizeof(line), &g_at_line_start);
    g_log.push_back({ctx, ctx ? class_name_of(ctx) : "", level, raw, line});
}

// The messages logged at a level, in order.
std::vector<std::string> messages(int level)
{
    std::vector<std::string> out;
    for (const LogLine &l : g_log)
        if (l.level == level)
            out.push_back(l.text);
    return out;
}

// Builds the expected prefix independently of the logger: the address in hexadecimal, padded with
// zeros to two digits per byte of a pointer, so 16 digits where pointers have 8 bytes. The
// trailing space belongs to the prefix.
std::string prefix_of(const char *item_name, const void *ctx)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), "[%s @ %0*" PRIxPTR "] ", item_name, static_cast<int>(sizeof(void *) * 2),
                  reinterpret_cast<uintptr_t>(ctx));
    return buf;
}


// Sends the log to capture for the length of one test, starting from an empty list at the start of
// a line. Tests can therefore compare the complete list of messages and not just look for one.
class OptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_at_line_start = 1;
        ek_log_set_callback(capture);
    }
    // A null callback brings back the default one, so later tests do not write into g_log.
    void TearDown() override { ek_log_set_callback(nullptr); }
};

using Messages = std::vector<std::string>;

// ---------------------------------------------------------------- classes

constexpr double kInf = std::numeric_limits<double>::infinity();

// The child reached through Obj. Its option "shared" has the same name as one of the parent, so a
// test can tell which of the two a search found.
struct Child {
    const EKClass *cls;
    int shared;
    int cval;
};

// The entry with the null name ends the table; iteration stops there and does not return it.
const EKOption child_options[] = {
    {"shared", "child's copy", offsetof(Child, shared), EK_OPT_TYPE_INT, {.number = 0}, 0, 1000, 0, nullptr},
    {"cval", nullptr, offsetof(Child, cval), EK_OPT_TYPE_INT, {.number = 0}, 0, 10, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};

const EKClass child_class = {"child", ek_default_item_name, child_options, EKUTIL_VERSION_INT,
                             0, 0, nullptr, nullptr};

// Has a field for each option type under test. The entry for bin gives only the offset of the
// pointer, so the byte count is expected right behind it: bin_size must stay directly after bin.
struct Obj {
    const EKClass *cls;
    int flags;
    int x;
    int64_t i64;
    double d;
    float fl;
    char *s;
    EKRational q;
    uint8_t *bin;
    int32_t bin_size;
    int mode;
    int shared;
    int wide;
    int bad_type;
    Child *child;
};

constexpr int E = EK_OPT_FLAG_ENCODING, D = EK_OPT_FLAG_DECODING, V = EK_OPT_FLAG_VIDEO,
              A = EK_OPT_FLAG_AUDIO;

#define OFF(field) static_cast<int>(offsetof(Obj, field))
// Tests refer to entries by index, such as 4 for x, 8 for s, 11 for mode and 14 for shared, so a
// new entry belongs at the end, before the terminator. Constants have no field and are tied to
// their option by the group name in the last column. The entry "bad" has an unknown type, and
// "nofield" has offset 0, which counts as having no field.
const EKOption obj_options[] = {
    {"f", "flags", OFF(flags), EK_OPT_TYPE_FLAGS, {.number = 4}, -1, 255, V, "fg"},
    {"a", "bit a", 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, V, "fg"},
    {"b", "bit b", 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, V, "fg"},
    {"c", "bit c", 0, EK_OPT_TYPE_CONST, {.number = 4}, 0, 0, V, "fg"},
    {"x", "an int", OFF(x), EK_OPT_TYPE_INT, {.number = 10}, 0, 100, E | V, nullptr},
    {"i64", nullptr, OFF(i64), EK_OPT_TYPE_INT64, {.number = 7}, -kInf, kInf, E, nullptr},
    {"d", nullptr, OFF(d), EK_OPT_TYPE_DOUBLE, {.number = 0.5}, -kInf, kInf, A, nullptr},
    {"fl", nullptr, OFF(fl), EK_OPT_TYPE_FLOAT, {.number = 0.25}, -kInf, kInf, A, nullptr},
    {"s", nullptr, OFF(s), EK_OPT_TYPE_STRING, {.text = "abc"}, 0, 0, 0, nullptr},
    {"q", nullptr, OFF(q), EK_OPT_TYPE_RATIONAL, {.number = 0.5}, -kInf, kInf, 0, nullptr},
    {"bin", nullptr, OFF(bin), EK_OPT_TYPE_BINARY, {.number = 0}, 0, 0, 0, nullptr},
    {"mode", "mode", OFF(mode), EK_OPT_TYPE_INT, {.number = 1}, 0, 10, D, "m"},
    {"fast", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, D, "m"},
    {"slow", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, D, "m"},
    {"shared", "parent's copy", OFF(shared), EK_OPT_TYPE_INT, {.number = 0}, 0, 1000, 0, nullptr},
    {"wide", nullptr, OFF(wide), EK_OPT_TYPE_INT, {.number = 0}, -kInf, kInf, 0, nullptr},
    {"bad", nullptr, OFF(bad_type), static_cast<EKOptionType>(9), {.number = 0}, 0, 0, 0, nullptr},
    {"nofield", nullptr, 0, EK_OPT_TYPE_INT, {.number = 0}, 0, 10, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
#undef OFF

// Iterates over the children: a null prev asks for the first, and as there is just one, any other
// prev ends the walk.
void *obj_next_child(void *obj, void *prev)
{
    Obj *o = static_cast<Obj *>(obj);
    return prev ? nullptr : o->child;
}

// The same walk over classes, used when a search has only a class and no object to ask for its
// children.
const EKClass *obj_next_child_class(const EKClass *prev)
{
    return prev ? nullptr : &child_class;
}

const EKClass obj_class = {"test", ek_default_item_name, obj_options, EKUTIL_VERSION_INT,
                           0, 0, obj_next_child, obj_next_child_class};

// A zeroed object with a child, released with ek_opt_free.
struct Fixture {
    Child child{&child_class, 0, 0};
    Obj obj{};
    // obj.child points into the same Fixture, so a copy would still refer to the child of the
    // first one.
    Fixture()
    {
        obj.cls = &obj_class;
        obj.child = &child;
    }
    // Releases the string and binary fields a test has set, so the tests on this fixture need no
    // cleanup of their own for them.
    ~Fixture() { ek_opt_free(&obj); }
    void *ptr() { return &obj; }
};

class OptObjTest : public OptTest {
protected:
    // Must be declared before obj and p, because members are initialised in declaration order and
    // both refer to it.
    Fixture fx;
    Obj &obj = fx.obj;
    void *p = fx.ptr();
};

// ---------------------------------------------------------------- lookup

TEST_F(OptObjTest, IteratesTheTableInOrder)
{
    int count = 0;
    const EKOption *last = nullptr;
    // Walks with both iteration functions at once; they must return the same entry for the same
    // predecessor.
    for (const EKOption *o = ek_opt_next(p, nullptr); o; o = ek_opt_next(p, o)) {
        EXPECT_EQ(o, &obj_options[count]);
        EXPECT_EQ(ek_next_option(p, last), o);
        last = o;
        count++;
    }
    // The table has 19 entries including the terminator, so 18 are visited.
    EXPECT_EQ(count, static_cast<int>(std::size(obj_options)) - 1);
    EXPECT_EQ(ek_next_option(p, last), nullptr);

    // Two ways of having no options are checked: a table with only the terminator, and no table at
    // all.
    const EKOption empty_table[] = {{nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr}};
    const EKClass empty = {"empty", ek_default_item_name, empty_table, EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};
    const EKClass none = {"none", ek_default_item_name, nullptr, EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};
    for (const EKClass *cls : {&empty, &none}) {
        // A lone class pointer works as a complete object, because the functions find the class in
        // the first pointer of what they are given.
        const EKClass *holder = cls;
        EXPECT_EQ(ek_opt_next(&holder, nullptr), nullptr);
        EXPECT_EQ(ek_next_option(&holder, nullptr), nullptr);
        EXPECT_EQ(ek_opt_find(&holder, "x", nullptr, 0, 0), nullptr);
        EXPECT_EQ(ek_opt_child_next(&holder, nullptr), nullptr);
        EXPECT_EQ(ek_opt_child_class_next(cls, nullptr), nullptr);
    }
}

TEST_F(OptObjTest, FindsOptionsWithoutGroupAndConstantsOnlyByGroup)
{
    // Without a group only real options match; with a group only the constants of that group do.
    // That is why "mode" is not found under its own group "m", though "fast" is.
    const EKOption *mode = &obj_options[11], *fast = &obj_options[12];
    EXPECT_EQ(ek_opt_find(p, "fast", nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find(p, "fast", "m", 0, 0), fast);
    EXPECT_EQ(ek_opt_find(p, "fast", "fg", 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find(p, "mode", "m", 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find(p, "mode", nullptr, 0, 0), mode);
    EXPECT_EQ(ek_opt_find(p, "nosuch", nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find(nullptr, "mode", nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find2(nullptr, "mode", nullptr, 0, 0, nullptr), nullptr);

    // The older lookup does not tell options and constants apart.
    EXPECT_EQ(ek_find_opt(p, "fast", nullptr, 0, 0), fast);
    EXPECT_EQ(ek_find_opt(p, "fast", "m", 0, 0), fast);
    EXPECT_EQ(ek_find_opt(p, "mode", "m", 0, 0), mode);
    EXPECT_EQ(ek_find_opt(p, "x", "m", 0, 0), nullptr);  // no group never matches a group
    // The last two arguments are a value mask and the value expected under it. x carries E and V,
    // so masking with E | A leaves E: a comparison with E matches and one with A does not.
    EXPECT_EQ(ek_find_opt(p, "x", nullptr, E, E), &obj_options[4]);
    EXPECT_EQ(ek_find_opt(p, "x", nullptr, E | A, E), &obj_options[4]);
    EXPECT_EQ(ek_find_opt(p, "x", nullptr, E | A, A), nullptr);
    EXPECT_EQ(ek_find_opt(p, "shared", nullptr, 0, 0), &obj_options[14]);  // own table only
}

TEST_F(OptObjTest, RequiredFlagsMustAllBeSet)
{
    // x carries E and V. Asking for E | A fails although E is present, since one missing bit is
    // enough to reject the option.
    struct Case {
        int required;
        bool found;
    } cases[] = {{0, true}, {E, true}, {V, true}, {E | V, true}, {E | A, false}, {D, false}};
    for (const Case &c : cases)
        EXPECT_EQ(ek_opt_find(p, "x", nullptr, c.required, 0) != nullptr, c.found) << c.required;
}

TEST_F(OptObjTest, ChildrenAreSearchedFirstWhenAsked)
{
    // The parent and the child both define "shared". With the children flag the child's entry wins
    // and found_in names the child; without it the parent's entry is returned.
    void *found_in = nullptr;
    EXPECT_EQ(ek_opt_find2(p, "shared", nullptr, 0, EK_OPT_SEARCH_CHILDREN, &found_in),
              &child_options[0]);
    EXPECT_EQ(found_in, &fx.child);
    EXPECT_EQ(ek_opt_find2(p, "shared", nullptr, 0, 0, &found_in), &obj_options[14]);
    EXPECT_EQ(found_in, p);
    EXPECT_EQ(ek_opt_find2(p, "cval", nullptr, 0, 0, &found_in), nullptr);
    EXPECT_EQ(found_in, p);  // untouched when nothing matches
    EXPECT_EQ(ek_opt_find2(p, "x", nullptr, 0, EK_OPT_SEARCH_CHILDREN, &found_in), &obj_options[4]);
    EXPECT_EQ(found_in, p);

    // Class only: child classes are searched and no object is reported.
    const EKClass *cls = &obj_class;
    // Set to a non-null value first, so the check below proves that the search wrote null and did
    // not just leave the variable alone.
    found_in = p;
    EXPECT_EQ(ek_opt_find2(&cls, "cval", nullptr, 0,
                           EK_OPT_SEARCH_CHILDREN | EK_OPT_SEARCH_CLASS_ONLY, &found_in),
              &child_options[1]);
    EXPECT_EQ(found_in, nullptr);
    found_in = p;
    EXPECT_EQ(ek_opt_find2(&cls, "x", nullptr, 0, EK_OPT_SEARCH_CLASS_ONLY, &found_in),
              &obj_options[4]);
    EXPECT_EQ(found_in, nullptr);
    // Searching by class does not by itself include child classes; that takes the children flag as
    // well.
    EXPECT_EQ(ek_opt_find(&cls, "cval", nullptr, 0, EK_OPT_SEARCH_CLASS_ONLY), nullptr);

    EXPECT_EQ(ek_opt_child_next(p, nullptr), &fx.child);
    EXPECT_EQ(ek_opt_child_next(p, &fx.child), nullptr);
    EXPECT_EQ(ek_opt_child_class_next(&obj_class, nullptr), &child_class);
    EXPECT_EQ(ek_opt_child_class_next(&obj_class, &child_class), nullptr);
    EXPECT_EQ(ek_opt_child_next(&fx.child, nullptr), nullptr);
    EXPECT_EQ(ek_opt_child_class_next(&child_class, nullptr), nullptr);
}

TEST_F(OptObjTest, FieldAddressesComeFromTheClassTable)
{
    // The address is the object plus the offset in the table. Constants have no field, and options
    // of a child are not looked up through the parent, so both give null.
    EXPECT_EQ(ek_opt_ptr(&obj_class, p, "x"), &obj.x);
    EXPECT_EQ(ek_opt_ptr(&obj_class, p, "bin"), &obj.bin);
    EXPECT_EQ(ek_opt_ptr(&obj_class, p, "fast"), nullptr);
    EXPECT_EQ(ek_opt_ptr(&obj_class, p, "cval"), nullptr);
    EXPECT_EQ(ek_opt_ptr(&child_class, &fx.child, "cval"), &fx.child.cval);
}

// A null name (or object) names no option, whatever the function; a null
// output is refused. Nothing is stored and nothing crashes.
TEST_F(OptObjTest, NullNamesFindNothingAndNullOutputsAreRefused)
{
    // A marker value: it must still be there after all the refused calls below.
    obj.x = 42;
    EXPECT_EQ(ek_opt_find(p, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_opt_find2(p, nullptr, "fg", 0, EK_OPT_SEARCH_CHILDREN, nullptr), nullptr);
    EXPECT_EQ(ek_find_opt(p, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_find_opt(nullptr, "x", nullptr, 0, 0), nullptr);
    EXPECT_EQ(ek_opt_ptr(&obj_class, nullptr, "x"), nullptr);
    EXPECT_EQ(ek_opt_ptr(nullptr, p, "x"), nullptr);
    EXPECT_EQ(ek_opt_ptr(&obj_class, p, nullptr), nullptr);

    EXPECT_EQ(ek_opt_set(p, nullptr, "1", 0), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_set(nullptr, "x", "1", 0), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_set_int(p, nullptr, 1, EK_OPT_SEARCH_CHILDREN), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_set_double(p, nullptr, 1.0), nullptr);
    EXPECT_EQ(ek_set_string3(p, nullptr, "1", 0, nullptr), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_set_options_string(nullptr, "x=1", "=", ":"), EKERROR_OPTION_NOT_FOUND);
    // Of the calls above, only the option string parser reports the unknown key itself; the single
    // setters just return the code.
    EXPECT_EQ(messages(EK_LOG_ERROR), Messages{"Key 'x' not found.\n"});

    char *text = nullptr;
    int64_t i = 5;
    char buf[8];
    // Failure codes differ by function: the text getter returns the not-found code, the numeric
    // getters return -1. In both cases the output keeps its earlier value.
    EXPECT_EQ(ek_opt_get(p, nullptr, 0, &text), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_get_int(p, nullptr, 0, &i), -1);
    EXPECT_EQ(ek_get_int(p, nullptr, nullptr), -1);
    EXPECT_EQ(ek_get_string(p, nullptr, nullptr, buf, sizeof(buf)), nullptr);
    EXPECT_EQ(ek_opt_flag_is_set(p, nullptr, "b"), 0);
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", nullptr), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(i, 5);

    EXPECT_EQ(ek_opt_get(p, "x", 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_get_int(p, "x", 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_get_double(p, "x", 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_get_q(p, "x", 0, nullptr), EKERROR(EINVAL));
    // The name is looked up before the output pointer is checked, so an unknown name with a null
    // output gives -1 and not EINVAL.
    EXPECT_EQ(ek_opt_get_q(p, "nosuch", 0, nullptr), -1);
    EXPECT_EQ(obj.x, 42);
}

TEST_F(OptObjTest, FreeReleasesStringsAndBinariesOnly)
{
    ASSERT_EQ(ek_opt_set(p, "s", "abc", 0), 0);
    ASSERT_EQ(ek_opt_set(p, "bin", "0102", 0), 0);
    obj.x = 42;
    ek_opt_free(p);
    EXPECT_EQ(obj.s, nullptr);
    EXPECT_EQ(obj.bin, nullptr);
    EXPECT_EQ(obj.bin_size, 2);  // the count is left as it was
    EXPECT_EQ(obj.x, 42);
    ek_opt_free(p);  // null fields: nothing to do

    // A released binary field with its stale count reads as empty.
    char *text = nullptr;
    ASSERT_EQ(ek_opt_get(p, "bin", 0, &text), 0);
    EXPECT_STREQ(text, "");
    ek_free(text);
}

// ---------------------------------------------------------------- setting

struct TextCase {
    const char *text;
    int result;
    int stored;  // when result is 0
    Messages errors;
};

TEST_F(OptObjTest, IntValueTexts)
{
    // Bounds are 0 to 100 and the default is 10. The text is split at + and - and each part is
    // stored before the next is read. So "90+20" stores 90, then fails on 110 and leaves 90, and
    // "2*3+4" goes through 6 to 10. The split ignores exponents and parentheses: "1e-3" is read as
    // "1e" first and "2*(1+2)" as "2*(1", both errors. Halves round to the even neighbour, 2.5 to
    // 2 and 3.5 to 4.
    const TextCase cases[] = {
        {"50", 0, 50, {}},
        {"max", 0, 100, {}},
        {"min", 0, 0, {}},
        {"default", 0, 10, {}},
        {"none", 0, 0, {}},
        {"2.5", 0, 2, {}},
        {"3.5", 0, 4, {}},
        {"10+5", 0, 15, {}},
        {"10-5", 0, 5, {}},
        {"+7", 0, 7, {}},
        {"2*3+4", 0, 10, {}},
        {" 12 ", 0, 12, {}},
        {"1k", EKERROR(ERANGE), 0, {"Value 1000.000000 for parameter 'x' out of range\n"}},
        {"-5", EKERROR(ERANGE), 0, {"Value -5.000000 for parameter 'x' out of range\n"}},
        {"all", EKERROR(ERANGE), 0, {"Value -1.000000 for parameter 'x' out of range\n"}},
        {"90+20", EKERROR(ERANGE), 90, {"Value 110.000000 for parameter 'x' out of range\n"}},
        {"", EKERROR(EINVAL), 0,
         {"Undefined constant or missing '(' in ''\n", "Unable to parse option value \"\"\n"}},
        {"10+", EKERROR(EINVAL), 10,
         {"Undefined constant or missing '(' in ''\n", "Unable to parse option value \"\"\n"}},
        {"1e-3", EKERROR(EINVAL), 0,
         {"Invalid chars 'e' at the end of expression '1e'\n",
          "Unable to parse option value \"1e-3\"\n"}},
        {"2*(1+2)", EKERROR(EINVAL), 0,
         {"Missing ')' in '(1'\n", "Unable to parse option value \"2*(1+2)\"\n"}},
        {"fast", EKERROR(EINVAL), 0,
         {"Undefined constant or missing '(' in 'fast'\n",
          "Unable to parse option value \"fast\"\n"}},
    };
    for (const TextCase &c : cases) {
        g_log.clear();
        // Starting from 0 shows what a failing text stored before its error, and gives signed
        // texts such as "+7" a known base.
        obj.x = 0;
        EXPECT_EQ(ek_opt_set(p, "x", c.text, 0), c.result) << c.text;
        EXPECT_EQ(obj.x, c.stored) << c.text;
        EXPECT_EQ(messages(EK_LOG_ERROR), c.errors) << c.text;
    }
}

TEST_F(OptObjTest, ExpressionErrorsComeFromTheEvalClassUnderTheObject)
{
    EXPECT_EQ(ek_opt_set(p, "x", "1e-3", 0), EKERROR(EINVAL));
    // Two messages are expected: one from the expression evaluator, then one from the setter.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].class_name, "Eval");
    // Searching backwards from position 0 tests whether the line starts with the given text. The
    // object's prefix comes first, then that of the evaluator, whose own address cannot be known
    // here and is left out.
    EXPECT_EQ(g_log[0].prefixed.rfind(prefix_of("test", p) + "[Eval @ ", 0), 0u) << g_log[0].prefixed;
    EXPECT_EQ(g_log[1].ctx, p);
    EXPECT_EQ(g_log[1].prefixed, prefix_of("test", p) + "Unable to parse option value \"1e-3\"\n");
}

TEST_F(OptObjTest, FlagArithmetic)
{
    // Each case starts from 4, the bit c. A leading sign changes the present value: "+a" gives 5
    // and "-c" gives 0. Without a sign the first name replaces it, so "a+b" gives 3. "all" is -1,
    // which the lower bound of -1 allows, while "+256" would give 260, above 255, and leaves 4.
    const TextCase cases[] = {
        {"a+b", 0, 3, {}},   {"+a", 0, 5, {}},   {"-c", 0, 0, {}},   {"all", 0, -1, {}},
        {"none", 0, 0, {}},  {"a+8", 0, 9, {}},  {"c-c", 0, 0, {}},  {"+b+a", 0, 7, {}},
        {"max", 0, 255, {}}, {"0x10", 0, 16, {}}, {"b-a", 0, 2, {}},
        {"+256", EKERROR(ERANGE), 4, {"Value 260.000000 for parameter 'f' out of range\n"}},
        {"q", EKERROR(EINVAL), 4,
         {"Undefined constant or missing '(' in 'q'\n", "Unable to parse option value \"q\"\n"}},
    };
    for (const TextCase &c : cases) {
        g_log.clear();
        // Restored for each case, because the signed texts work on the value already stored.
        obj.flags = 4;
        EXPECT_EQ(ek_opt_set(p, "f", c.text, 0), c.result) << c.text;
        EXPECT_EQ(obj.flags, c.stored) << c.text;
        EXPECT_EQ(messages(EK_LOG_ERROR), c.errors) << c.text;
    }
}

TEST_F(OptObjTest, LongTokensAreCutAfter255Characters)
{
    // 256 digits: the first 255 are one token, the last digit the next one
    // (with no operator, so it replaces the value).
    const std::string text = "1" + std::string(254, '0') + "7";
    EXPECT_EQ(ek_opt_set(p, "d", text.c_str(), 0), 0);
    EXPECT_EQ(obj.d, 7.0);
}

TEST_F(OptObjTest, OtherTypesFromText)
{
    // Texts are full expressions: named constants such as PI and E, division, and decimal
    // suffixes, so "1.5M" is 1500000 and "1G" is 1000000000.
    EXPECT_EQ(ek_opt_set(p, "d", "PI/2", 0), 0);
    EXPECT_DOUBLE_EQ(obj.d, M_PI / 2);
    EXPECT_EQ(ek_opt_set(p, "d", "QP2LAMBDA", 0), 0);
    EXPECT_EQ(obj.d, 118.0);
    EXPECT_EQ(ek_opt_set(p, "d", "1.5M", 0), 0);
    EXPECT_EQ(obj.d, 1500000.0);
    EXPECT_EQ(ek_opt_set(p, "d", "E", 0), 0);
    EXPECT_DOUBLE_EQ(obj.d, M_E);
    EXPECT_EQ(ek_opt_set(p, "fl", "0.25", 0), 0);
    EXPECT_EQ(obj.fl, 0.25f);
    EXPECT_EQ(ek_opt_set(p, "i64", "1G", 0), 0);
    EXPECT_EQ(obj.i64, 1000000000);

    // A whole number is stored over denominator 1, so 25 becomes 25/1. A fraction is turned into a
    // ratio, so 0.5 becomes 1/2.
    EXPECT_EQ(ek_opt_set(p, "q", "25", 0), 0);
    EXPECT_EQ(obj.q.num, 25);
    EXPECT_EQ(obj.q.den, 1);
    EXPECT_EQ(ek_opt_set(p, "q", "0.5", 0), 0);
    EXPECT_EQ(obj.q.num, 1);
    EXPECT_EQ(obj.q.den, 2);

    // A leading sign is only a sign, even when the field holds an infinity.
    obj.d = kInf;
    // Subtracting 5 from the stored infinity would leave infinity, so a result of -5 shows that
    // the old value took no part.
    EXPECT_EQ(ek_opt_set(p, "d", "-5", 0), 0);
    EXPECT_EQ(obj.d, -5.0);
    // Dividing by zero gives infinity, which passes because the bounds of d are infinite too.
    EXPECT_EQ(ek_opt_set(p, "d", "1/0", 0), 0);
    EXPECT_EQ(obj.d, kInf);
    EXPECT_EQ(ek_opt_set(p, "d", "0/0", 0), EKERROR(EINVAL));  // a NaN result is an error

    // Named constants only through the option's own group.
    EXPECT_EQ(ek_opt_set(p, "mode", "slow", 0), 0);
    EXPECT_EQ(obj.mode, 2);
    // The constant "a" belongs to the group of f and not to that of mode, so it is an undefined
    // name here.
    EXPECT_EQ(ek_opt_set(p, "mode", "a", 0), EKERROR(EINVAL));
}

TEST_F(OptObjTest, NumberSetters)
{
    EXPECT_EQ(ek_opt_set_int(p, "x", 101, 0), EKERROR(ERANGE));
    EXPECT_EQ(messages(EK_LOG_ERROR), Messages{"Value 101.000000 for parameter 'x' out of range\n"});
    // The older setters return the option they set, or null on failure, in place of an error code.
    EXPECT_EQ(ek_set_int(p, "x", 101), nullptr);
    EXPECT_EQ(ek_set_int(p, "x", 99), &obj_options[4]);
    EXPECT_EQ(obj.x, 99);
    EXPECT_EQ(ek_opt_set_int(p, "nosuch", 1, 0), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_set(p, "nosuch", "1", 0), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_set(p, "fast", "1", 0), EKERROR_OPTION_NOT_FOUND);  // constants are not options
    EXPECT_EQ(ek_opt_set(p, "nofield", "1", 0), EKERROR_OPTION_NOT_FOUND);
    const EKClass *cls = &obj_class;
    // A search by class yields no object, so there is no field to write and the setter reports the
    // option as not found.
    EXPECT_EQ(ek_opt_set(&cls, "x", "1", EK_OPT_SEARCH_CLASS_ONLY), EKERROR_OPTION_NOT_FOUND);

    // 2^62 + 1 needs more digits than a double holds. Getting it back unchanged shows that setting
    // and reading a 64-bit integer does not go through floating point.
    const int64_t big = (INT64_C(1) << 62) + 1;
    EXPECT_EQ(ek_opt_set_int(p, "i64", big, 0), 0);
    EXPECT_EQ(obj.i64, big);
    int64_t back = 0;
    EXPECT_EQ(ek_opt_get_int(p, "i64", 0, &back), 0);
    EXPECT_EQ(back, big);

    EXPECT_EQ(ek_opt_set_q(p, "q", EKRational{30000, 1001}, 0), 0);
    EXPECT_EQ(obj.q.num, 30000);
    EXPECT_EQ(obj.q.den, 1001);
    // A ratio given as such is stored as it stands: 2/4 is not reduced to 1/2.
    EXPECT_EQ(ek_opt_set_q(p, "q", EKRational{2, 4}, 0), 0);
    EXPECT_EQ(obj.q.num, 2);
    EXPECT_EQ(obj.q.den, 4);
    EXPECT_EQ(ek_set_q(p, "q", EKRational{-3, 7}), &obj_options[9]);
    EXPECT_EQ(obj.q.num, -3);
    EXPECT_EQ(obj.q.den, 7);
    EXPECT_EQ(ek_opt_set_q(p, "x", EKRational{7, 2}, 0), 0);  // 3.5 rounds to 4
    EXPECT_EQ(obj.x, 4);
    // 1/0 counts as infinity, which lies above the upper bound of 100.
    EXPECT_EQ(ek_opt_set_q(p, "x", EKRational{1, 0}, 0), EKERROR(ERANGE));

    EXPECT_EQ(ek_set_double(p, "d", 2.25), &obj_options[6]);
    EXPECT_EQ(obj.d, 2.25);
    EXPECT_EQ(ek_set_double(p, "s", 2.25), nullptr);

    // A number into a string or binary field is refused without a message.
    g_log.clear();
    EXPECT_EQ(ek_opt_set_int(p, "s", 1, 0), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_set_double(p, "bin", 1, 0), EKERROR(EINVAL));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(OptObjTest, RoundingHalvesToEven)
{
    // The option "wide" has infinite bounds, so nothing but rounding decides the result. 1e9 + 0.5
    // is an exact half in a double and goes down to the even 1000000000.
    const struct {
        double in;
        int out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                 {2.4999, 2}, {2.5001, 3}, {-7.7, -8}, {1e9 + 0.5, 1000000000}};
    for (const auto &c : cases) {
        EXPECT_EQ(ek_opt_set_double(p, "wide", c.in, 0), 0);
        EXPECT_EQ(obj.wide, c.out) << c.in;
    }
}

TEST_F(OptObjTest, IntegerFieldsNeverOverflow)
{
    // Values beyond the signed 64-bit range saturate, NaN stores 0; 32-bit
    // fields keep the low 32 bits of the 64-bit integer.
    const double nan = std::nan("");
    EXPECT_EQ(ek_opt_set_double(p, "i64", kInf, 0), 0);
    EXPECT_EQ(obj.i64, INT64_MAX);
    EXPECT_EQ(ek_opt_set_double(p, "i64", -1e300, 0), 0);
    EXPECT_EQ(obj.i64, INT64_MIN);
    EXPECT_EQ(ek_opt_set_double(p, "i64", nan, 0), 0);
    EXPECT_EQ(obj.i64, 0);
    obj.wide = 5;
    EXPECT_EQ(ek_opt_set_double(p, "wide", nan, 0), 0);
    EXPECT_EQ(obj.wide, 0);
    // 2^32 + 3 has 3 in its low 32 bits. With infinite bounds nothing is refused, so the cut to
    // the field's size shows.
    EXPECT_EQ(ek_opt_set_double(p, "wide", 4294967296.0 + 3, 0), 0);
    EXPECT_EQ(obj.wide, 3);
    EXPECT_EQ(ek_opt_set_double(p, "wide", kInf, 0), 0);
    EXPECT_EQ(obj.wide, -1);  // low 32 bits of INT64_MAX
    // Of the nine hexadecimal digits, the low eight stay and the leading 1 is lost.
    EXPECT_EQ(ek_opt_set_int(p, "wide", INT64_C(0x123456789), 0), 0);
    EXPECT_EQ(obj.wide, 0x23456789);
    EXPECT_EQ(ek_opt_set_int(p, "i64", INT64_MIN, 0), 0);
    EXPECT_EQ(obj.i64, INT64_MIN);

    // Saturation starts exactly at 2^63: the largest double below it is
    // stored as it is, the texts of 2^63 - 1 (which reads as 2^63) and more
    // give the largest value, -2^63 is exact.
    const struct {
        const char *text;
        int64_t value;
    } limits[] = {
        {"9223372036854774784", INT64_C(9223372036854774784)}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},                     {"1e19", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},                    {"-1e19", INT64_MIN},
        {"-9223372036854774784", INT64_C(-9223372036854774784)},
    };
    for (const auto &l : limits) {
        // A value that no case expects, so a setter that stored nothing could not pass.
        obj.i64 = 1;
        EXPECT_EQ(ek_opt_set(p, "i64", l.text, 0), 0) << l.text;
        EXPECT_EQ(obj.i64, l.value) << l.text;
    }

    // Floats overflow to infinity; NaN passes the bounds into doubles.
    EXPECT_EQ(ek_opt_set_double(p, "fl", 1e300, 0), 0);
    EXPECT_EQ(obj.fl, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ek_opt_set_double(p, "fl", -1e39, 0), 0);
    EXPECT_EQ(obj.fl, -std::numeric_limits<float>::infinity());
    // Slightly above the largest float, but nearer to it than to the next step, so it rounds down
    // to the maximum and not up to infinity.
    EXPECT_EQ(ek_opt_set_double(p, "fl", 3.4028235e38, 0), 0);
    EXPECT_EQ(obj.fl, std::numeric_limits<float>::max());
    // Comparisons with NaN are false, so it is neither below the minimum nor above the maximum.
    EXPECT_EQ(ek_opt_set_double(p, "d", nan, 0), 0);
    EXPECT_TRUE(std::isnan(obj.d));

    // Rationals: a whole number beyond 32 bits is approximated, not cut.
    EXPECT_EQ(ek_opt_set_double(p, "q", nan, 0), 0);
    EXPECT_EQ(obj.q.num, 0);
    EXPECT_EQ(obj.q.den, 0);
    // The expected ratio comes from the same approximation with terms limited to 2^24. Cutting
    // 3000000000 to 32 bits would instead give -1294967296.
    const EKRational expect_big = ek_d2q(3e9, 1 << 24);
    EXPECT_EQ(ek_opt_set_double(p, "q", 3e9, 0), 0);
    EXPECT_EQ(obj.q.num, expect_big.num);
    EXPECT_EQ(obj.q.den, expect_big.den);
    EXPECT_LE(std::abs(static_cast<int64_t>(obj.q.num)), 1 << 24);
    const EKRational expect_int = ek_d2q(1099511627776.0, 1 << 24);
    EXPECT_EQ(ek_opt_set_int(p, "q", INT64_C(1) << 40, 0), 0);
    EXPECT_EQ(obj.q.num, expect_int.num);
    EXPECT_EQ(obj.q.den, expect_int.den);
    // The smallest 32-bit value still fits the numerator, so it is kept exactly, over 1.
    EXPECT_EQ(ek_opt_set_int(p, "q", INT32_MIN, 0), 0);
    EXPECT_EQ(obj.q.num, INT32_MIN);
    EXPECT_EQ(obj.q.den, 1);
}

TEST_F(OptObjTest, StringsAndBinaries)
{
    EXPECT_EQ(ek_opt_set(p, "s", "abc", 0), 0);
    ASSERT_NE(obj.s, nullptr);
    EXPECT_STREQ(obj.s, "abc");
    // The new text is the very block being replaced, so it has to be copied before the old block
    // is released.
    EXPECT_EQ(ek_opt_set(p, "s", obj.s, 0), 0);  // its own value
    EXPECT_STREQ(obj.s, "abc");
    EXPECT_EQ(ek_set_string3(p, "s", "", 1, nullptr), 0);
    EXPECT_STREQ(obj.s, "");
    // A null text clears a string option, whereas for the number and binary options below it is an
    // error.
    EXPECT_EQ(ek_opt_set(p, "s", nullptr, 0), 0);
    EXPECT_EQ(obj.s, nullptr);
    const EKOption *o = nullptr;
    EXPECT_EQ(ek_set_string3(p, "s", "q", 0, &o), 0);
    EXPECT_EQ(o, &obj_options[8]);
    // Preset to a real entry, to show that a failed lookup writes null to the output.
    o = &obj_options[0];
    EXPECT_EQ(ek_set_string3(p, "nosuch", "q", 0, &o), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(ek_opt_set(p, "x", nullptr, 0), EKERROR(EINVAL));

    // Two digits make one byte and either case is accepted, so "0aFF" gives the two bytes 0x0A and
    // 0xFF.
    EXPECT_EQ(ek_opt_set(p, "bin", "0aFF", 0), 0);
    ASSERT_EQ(obj.bin_size, 2);
    EXPECT_EQ(obj.bin[0], 0x0A);
    EXPECT_EQ(obj.bin[1], 0xFF);
    // An odd number of digits, or a character that is no hexadecimal digit, fails. Unlike a
    // refused allocation, it also drops the old value, which is why a valid one is stored before
    // each case.
    for (const char *bad : {"abc", "zz", "0g", "1 "}) {
        ASSERT_EQ(ek_opt_set(p, "bin", "0102", 0), 0);
        EXPECT_EQ(ek_opt_set(p, "bin", bad, 0), EKERROR(EINVAL)) << bad;
        EXPECT_EQ(obj.bin, nullptr) << bad;
        EXPECT_EQ(obj.bin_size, 0) << bad;
    }
    // An empty text is a valid binary of length 0: the pointer is set, which sets it apart from
    // the failed cases above.
    EXPECT_EQ(ek_opt_set(p, "bin", "", 0), 0);
    EXPECT_NE(obj.bin, nullptr);
    EXPECT_EQ(obj.bin_size, 0);
    EXPECT_EQ(ek_opt_set(p, "bin", nullptr, 0), EKERROR(EINVAL));
    EXPECT_TRUE(messages(EK_LOG_ERROR).empty());

    EXPECT_EQ(ek_opt_set(p, "bad", "1", 0), EKERROR(EINVAL));
    EXPECT_EQ(messages(EK_LOG_ERROR), Messages{"Invalid option type.\n"});
}

TEST_F(OptObjTest, StringCopyFailureKeepsTheOldValue)
{
    ASSERT_EQ(ek_opt_set(p, "s", "old", 0), 0);
    ASSERT_EQ(ek_opt_set(p, "bin", "0102", 0), 0);
    // As a string this needs over 100000 bytes. As hexadecimal digits it gives 50000 bytes, still
    // too many, as the largest block is the ceiling less 32, here 49968.
    const std::string big(100000, 'a');
    ek_max_alloc(50000);
    EXPECT_EQ(ek_opt_set(p, "s", big.c_str(), 0), EKERROR(ENOMEM));
    EXPECT_EQ(ek_opt_set(p, "bin", big.c_str(), 0), EKERROR(ENOMEM));
    // The ceiling applies to the whole process, so it goes back to its default before anything
    // else allocates.
    ek_max_alloc(INT32_MAX);
    EXPECT_STREQ(obj.s, "old");
    EXPECT_EQ(obj.bin_size, 2);
}

// Every allocation of the text setters and getters fails in turn: the call
// reports ENOMEM (or succeeds), and every field holds its old or its new
// value, never a part of one; the leak checker sees what is released.
TEST_F(OptTest, EveryAllocationFailureLeavesWholeValues)
{
    struct Run {
        int ret;
        Obj *obj;
    };
    // Makes an object with known old values, s = "old" and x = 1, and everything else zero. The
    // checks below tell old from new by them.
    auto fresh = [] {
        auto *o = new Obj{};
        o->cls = &obj_class;
        o->x = 1;
        EXPECT_EQ(ek_opt_set(o, "s", "old", 0), 0);
        return o;
    };
    auto release = [](Obj *o) {
        ek_opt_free(o);
        delete o;
    };

    walk_allocation_failures(
        [&](uint32_t n) {
            Obj *o = fresh();
            // Armed only after the object is built, so the count covers just the allocations of
            // the call under test.
            ek::fail_nth_allocation(n);
            return Run{ek_set_options_string(o, "s=abc:x=5:bin=0aff:q=1/3:fl=PI", "=", ":"), o};
        },
        [&](Run r, bool failed) {
            // 5 is the number of pairs in the string. Any other result must come from the injected
            // failure and be ENOMEM; the pairs handled before it may already be stored.
            if (r.ret != 5) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(r.ret, EKERROR(ENOMEM));
            }
            const Obj &o = *r.obj;
            EXPECT_TRUE(std::string(o.s) == "old" || std::string(o.s) == "abc") << o.s;
            EXPECT_TRUE(o.x == 1 || o.x == 5) << o.x;
            EXPECT_TRUE((o.bin == nullptr && o.bin_size == 0) ||
                        (o.bin_size == 2 && o.bin[0] == 0x0A && o.bin[1] == 0xFF));
            // 0/0 is the zeroed start value and 1/3 the new one; a mixture of the two would mean a
            // half-written ratio.
            EXPECT_TRUE((o.q.num == 0 && o.q.den == 0) || (o.q.num == 1 && o.q.den == 3));
            EXPECT_TRUE(o.fl == 0.0f || o.fl == static_cast<float>(std::numbers::pi));
            release(r.obj);
        });

    // The pairs of a dictionary, the unknown ones kept in a new dictionary.
    struct DictRun {
        int ret;
        Obj *obj;
        EKDictionary *dict;
    };
    walk_allocation_failures(
        [&](uint32_t n) {
            Obj *o = fresh();
            EKDictionary *dict = nullptr;
            // The unknown keys come first and last, around the two known ones, so failures can
            // fall while unknown pairs are being kept as well as while options are set. The x gets
            // a number and the others get "v".
            for (const char *pair : {"u1", "x", "s", "u2"})
                EXPECT_EQ(ek_dict_set(&dict, pair, pair[0] == 'x' ? "5" : "v", 0), 0);
            ek::fail_nth_allocation(n);
            const int ret = ek_opt_set_dict(o, &dict);
            return DictRun{ret, o, dict};
        },
        [&](DictRun r, bool failed) {
            int kept = 0;
            for (const EKDictionaryEntry *e = nullptr; (e = ek_dict_get(r.dict, "", e, EK_DICT_PREFIX_MATCH));) {
                // After success only the unknown keys, which begin with u, may remain. After a
                // failure the dictionary may still hold known ones.
                EXPECT_TRUE(e->key[0] == 'u' || r.ret < 0) << e->key;
                ++kept;
            }
            if (r.ret == 0) {
                EXPECT_EQ(kept, 2);
                EXPECT_STREQ(r.obj->s, "v");
                EXPECT_EQ(r.obj->x, 5);
            } else {
                EXPECT_TRUE(failed);
                EXPECT_EQ(r.ret, EKERROR(ENOMEM));
            }
            ek_dict_free(&r.dict);
            release(r.obj);
        });

    // Text forms of a string, a binary and a number.
    for (const char *name : {"s", "bin", "x"}) {
        walk_allocation_failures(
            [&](uint32_t n) {
                Obj *o = fresh();
                EXPECT_EQ(ek_opt_set(o, "bin", "0aff", 0), 0);
                // The object's own address serves as a marker: a getter that fails must leave the
                // output pointer as it was.
                char *text = reinterpret_cast<char *>(o);
                ek::fail_nth_allocation(n);
                const int ret = ek_opt_get(o, name, 0, &text);
                return std::make_tuple(ret, o, text);
            },
            [&](std::tuple<int, Obj *, char *> r, bool failed) {
                auto [ret, o, text] = r;
                EXPECT_EQ(ret, failed ? EKERROR(ENOMEM) : 0) << name;
                if (failed) {
                    EXPECT_EQ(text, reinterpret_cast<char *>(o));
                } else {
                    // Binaries are written back in upper case, so the "0aff" stored above reads as
                    // "0AFF".
                    EXPECT_STREQ(text, name[0] == 's' ? "old" : name[0] == 'b' ? "0AFF" : "1");
                    ek_free(text);
                }
                release(o);
            });
    }

    // Defaults: a string default that cannot be copied leaves the field.
    walk_allocation_failures(
        [&](uint32_t n) {
            Obj *o = fresh();
            ek::fail_nth_allocation(n);
            ek_opt_set_defaults(o);
            return o;
        },
        [&](Obj *o, bool) {
            EXPECT_TRUE(std::string(o->s) == "old" || std::string(o->s) == "abc") << o->s;
            // A string default that could not be copied must not stop the numeric defaults: x gets
            // its 10 on every pass.
            EXPECT_EQ(o->x, 10);
            release(o);
        });
}

TEST_F(OptObjTest, ChildOptionsAreSetThroughTheParent)
{
    // The search goes to the child first, so "shared" changes the child's field and the parent's
    // field of the same name stays 0.
    EXPECT_EQ(ek_opt_set(p, "cval", "7", EK_OPT_SEARCH_CHILDREN), 0);
    EXPECT_EQ(fx.child.cval, 7);
    EXPECT_EQ(ek_opt_set(p, "shared", "3", EK_OPT_SEARCH_CHILDREN), 0);
    EXPECT_EQ(fx.child.shared, 3);
    EXPECT_EQ(obj.shared, 0);
    EXPECT_EQ(ek_opt_set(p, "cval", "7", 0), EKERROR_OPTION_NOT_FOUND);
    // Messages use the caller's object even for a child's option.
    EXPECT_EQ(ek_opt_set_int(p, "cval", 11, EK_OPT_SEARCH_CHILDREN), EKERROR(ERANGE));
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].ctx, p);
    int64_t v = 0;
    EXPECT_EQ(ek_opt_get_int(p, "cval", EK_OPT_SEARCH_CHILDREN, &v), 0);
    // Still the 7 set at the start: the 11 above was beyond the bound of 10 and was not stored.
    EXPECT_EQ(v, 7);
}

TEST_F(OptObjTest, DictionaryKeepsUnknownPairs)
{
    EKDictionary *dict = nullptr;
    ASSERT_EQ(ek_dict_set(&dict, "x", "1", 0), 0);
    ASSERT_EQ(ek_dict_set(&dict, "unknown", "2", 0), 0);
    ASSERT_EQ(ek_dict_set(&dict, "f", "q", 0), 0);
    ASSERT_EQ(ek_dict_set(&dict, "mode", "slow", 0), 0);
    ASSERT_EQ(ek_dict_set(&dict, "later", "3", 0), 0);
    // The value "q" is no constant of f, so this pair fails and processing stops there. x was set
    // before it; mode comes after it and stays 0.
    EXPECT_EQ(ek_opt_set_dict(p, &dict), EKERROR(EINVAL));
    EXPECT_EQ(obj.x, 1);
    EXPECT_EQ(obj.mode, 0);  // after the failing pair: not applied
    Messages errors = messages(EK_LOG_ERROR);
    ASSERT_FALSE(errors.empty());
    // The evaluator and the setter log their own errors first, and the message naming the pair
    // comes last.
    EXPECT_EQ(errors.back(), "Error setting option f to value q.\n");
    ASSERT_NE(dict, nullptr);
    // After the failure the dictionary holds just the unknown pairs met before it. "later" was
    // never reached, and the known pairs are gone too.
    const EKDictionaryEntry *e = ek_dict_get(dict, "", nullptr, EK_DICT_PREFIX_MATCH);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->key, "unknown");
    EXPECT_STREQ(e->value, "2");
    EXPECT_EQ(ek_dict_get(dict, "", e, EK_DICT_PREFIX_MATCH), nullptr);
    ek_dict_free(&dict);

    // Success: only the unknown pairs remain; none at all gives null.
    ASSERT_EQ(ek_dict_set(&dict, "x", "5", 0), 0);
    // The two keys differ only in case. Both must survive, so the unknown pairs have to be copied
    // with case-sensitive keys; otherwise the second would replace the first.
    ASSERT_EQ(ek_dict_set(&dict, "Other", "a", EK_DICT_CASE_SENSITIVE), 0);
    ASSERT_EQ(ek_dict_set(&dict, "other", "b", EK_DICT_CASE_SENSITIVE), 0);
    EXPECT_EQ(ek_opt_set_dict(p, &dict), 0);
    EXPECT_EQ(obj.x, 5);
    ASSERT_NE(dict, nullptr);
    EXPECT_STREQ(ek_dict_get(dict, "Other", nullptr, EK_DICT_CASE_SENSITIVE)->value, "a");
    EXPECT_STREQ(ek_dict_get(dict, "other", nullptr, EK_DICT_CASE_SENSITIVE)->value, "b");
    ek_dict_free(&dict);
    ASSERT_EQ(ek_dict_set(&dict, "x", "6", 0), 0);
    EXPECT_EQ(ek_opt_set_dict(p, &dict), 0);
    EXPECT_EQ(dict, nullptr);
    EXPECT_EQ(ek_opt_set_dict(p, &dict), 0);  // empty stays empty
    EXPECT_EQ(dict, nullptr);

    // When the unknown pairs cannot be kept, the caller's dictionary stays
    // whole.
    ASSERT_EQ(ek_dict_set(&dict, "unknown", "2", 0), 0);
    ASSERT_EQ(ek_dict_set(&dict, "x", "8", 0), 0);
    EKDictionary *const before = dict;
    // A ceiling of 0 refuses every allocation, so not even the first unknown pair can be copied.
    ek_max_alloc(0);
    EXPECT_EQ(ek_opt_set_dict(p, &dict), EKERROR(ENOMEM));
    ek_max_alloc(INT32_MAX);
    // The same pointer as before shows that the caller's dictionary was not swapped for a partial
    // one.
    ASSERT_EQ(dict, before);
    EXPECT_STREQ(ek_dict_get(dict, "x", nullptr, 0)->value, "8");
    EXPECT_STREQ(ek_dict_get(dict, "unknown", nullptr, 0)->value, "2");
    ek_dict_free(&dict);
}

// ---------------------------------------------------------------- reading

TEST_F(OptObjTest, TextForms)
{
    obj.flags = 5;
    obj.x = -3;
    obj.i64 = INT64_C(4294967296);
    obj.d = 0.5;
    obj.fl = 0.25f;
    obj.q = EKRational{30000, 1001};
    obj.mode = INT32_MIN;
    // Flags are written as eight hexadecimal digits and floating-point values with six decimals.
    // Null strings and binaries read as empty text, not as an error.
    const struct {
        const char *name;
        const char *text;
    } cases[] = {{"f", "0x00000005"}, {"x", "-3"},  {"i64", "4294967296"}, {"d", "0.500000"},
                 {"fl", "0.250000"},  {"q", "30000/1001"}, {"s", ""},      {"bin", ""},
                 {"mode", "-2147483648"}};
    for (const auto &c : cases) {
        char *text = nullptr;
        ASSERT_EQ(ek_opt_get(p, c.name, 0, &text), 0) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        ek_free(text);
    }
    ASSERT_EQ(ek_opt_set(p, "bin", "0aFF", 0), 0);
    ASSERT_EQ(ek_opt_set(p, "s", "hello", 0), 0);
    obj.flags = -1;
    for (const auto &c : {std::pair{"bin", "0AFF"}, std::pair{"s", "hello"}, std::pair{"f", "0xFFFFFFFF"}}) {
        char *text = nullptr;
        ASSERT_EQ(ek_opt_get(p, c.first, 0, &text), 0);
        EXPECT_STREQ(text, c.second);
        // The caller frees the returned text, so it must be a copy and not the field itself.
        EXPECT_NE(text, obj.s);
        ek_free(text);
    }

    char *text = nullptr;
    // Written out in full this has about 200 digits, more than the getter's limit, so it returns
    // an error and not a cut number.
    obj.d = 1e200;
    EXPECT_EQ(ek_opt_get(p, "d", 0, &text), EKERROR(EINVAL));
    obj.d = -1e119;  // 127 characters with the sign and six decimals: fits
    ASSERT_EQ(ek_opt_get(p, "d", 0, &text), 0);
    EXPECT_EQ(std::strlen(text), 127u);
    ek_free(text);
    // Ten times the last value needs at least one character more and no longer fits.
    obj.d = -1e120;
    EXPECT_EQ(ek_opt_get(p, "d", 0, &text), EKERROR(EINVAL));
    // The count is checked before any bytes are read. It is put back right after, as the bytes
    // themselves are still there.
    obj.bin_size = -1;
    EXPECT_EQ(ek_opt_get(p, "bin", 0, &text), EKERROR(EINVAL));
    obj.bin_size = 2;
    EXPECT_EQ(ek_opt_get(p, "nosuch", 0, &text), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_get(p, "nofield", 0, &text), EKERROR_OPTION_NOT_FOUND);
    EXPECT_EQ(ek_opt_get(p, "bad", 0, &text), EKERROR(EINVAL));
    const EKClass *cls = &obj_class;
    EXPECT_EQ(ek_opt_get(&cls, "x", EK_OPT_SEARCH_CLASS_ONLY, &text), EKERROR_OPTION_NOT_FOUND);
}

TEST_F(OptObjTest, NumericGetters)
{
    int64_t i = 0;
    // Reading as an integer drops the fraction, so 2.7 gives 2 and -2.7 gives -2, while the
    // setters round to the nearest whole number.
    obj.d = 2.7;
    EXPECT_EQ(ek_opt_get_int(p, "d", 0, &i), 0);
    EXPECT_EQ(i, 2);
    obj.d = -2.7;
    EXPECT_EQ(ek_opt_get_int(p, "d", 0, &i), 0);
    EXPECT_EQ(i, -2);
    obj.d = 1e300;
    EXPECT_EQ(ek_opt_get_int(p, "d", 0, &i), 0);
    EXPECT_EQ(i, INT64_MAX);
    // 7/2 is 3.5 and drops to 3. The ratio 0/0 has no value and reads as 0.
    obj.q = EKRational{7, 2};
    EXPECT_EQ(ek_opt_get_int(p, "q", 0, &i), 0);
    EXPECT_EQ(i, 3);
    obj.q = EKRational{0, 0};
    EXPECT_EQ(ek_opt_get_int(p, "q", 0, &i), 0);
    EXPECT_EQ(i, 0);
    // The same bits read differently by type: flags count as unsigned, so -1 gives 4294967295,
    // while the plain int x gives -1.
    obj.flags = -1;
    EXPECT_EQ(ek_opt_get_int(p, "f", 0, &i), 0);
    EXPECT_EQ(i, 4294967295);
    obj.x = -1;
    EXPECT_EQ(ek_opt_get_int(p, "x", 0, &i), 0);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(ek_opt_get_int(p, "s", 0, &i), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_get_int(p, "bin", 0, &i), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_get_int(p, "nosuch", 0, &i), -1);

    double d = 0;
    obj.q = EKRational{1, 4};
    EXPECT_EQ(ek_opt_get_double(p, "q", 0, &d), 0);
    EXPECT_EQ(d, 0.25);
    obj.fl = 1.5f;
    EXPECT_EQ(ek_opt_get_double(p, "fl", 0, &d), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(ek_opt_get_double(p, "nosuch", 0, &d), -1);

    EKRational q{};
    obj.x = 5;
    EXPECT_EQ(ek_opt_get_q(p, "x", 0, &q), 0);
    EXPECT_EQ(q.num, 5);
    EXPECT_EQ(q.den, 1);
    obj.d = 0.5;
    EXPECT_EQ(ek_opt_get_q(p, "d", 0, &q), 0);
    EXPECT_EQ(q.num, 1);
    EXPECT_EQ(q.den, 2);
    obj.q = EKRational{2, 4};
    EXPECT_EQ(ek_opt_get_q(p, "q", 0, &q), 0);
    EXPECT_EQ(q.num, 2);
    EXPECT_EQ(q.den, 4);
    // 2^40 does not fit a 32-bit numerator, so it is approximated in the same way as in the
    // setters.
    obj.i64 = INT64_C(1) << 40;
    EXPECT_EQ(ek_opt_get_q(p, "i64", 0, &q), 0);
    const EKRational approx = ek_d2q(1099511627776.0, 1 << 24);
    EXPECT_EQ(q.num, approx.num);
    EXPECT_EQ(q.den, approx.den);
    EXPECT_EQ(ek_opt_get_q(p, "s", 0, &q), EKERROR(EINVAL));

    // The older getters.
    const EKOption *o = nullptr;
    // These return the value itself and so have no separate error code. A failure shows as -1, NaN
    // or 0/0, depending on the type.
    obj.x = 42;
    EXPECT_EQ(ek_get_int(p, "x", &o), 42);
    EXPECT_EQ(o, &obj_options[4]);
    EXPECT_EQ(ek_get_double(p, "x", nullptr), 42.0);
    EXPECT_EQ(ek_get_q(p, "x", nullptr).num, 42);
    EXPECT_EQ(ek_get_int(p, "nosuch", nullptr), -1);
    EXPECT_TRUE(std::isnan(ek_get_double(p, "nosuch", nullptr)));
    EXPECT_TRUE(std::isnan(ek_get_double(p, "s", nullptr)));
    const EKRational none = ek_get_q(p, "nosuch", nullptr);
    EXPECT_EQ(none.num, 0);
    EXPECT_EQ(none.den, 0);
    EXPECT_EQ(ek_get_q(p, "bin", nullptr).den, 0);
    EXPECT_EQ(ek_get_int(p, "cval", nullptr), -1);  // children are not searched
}

TEST_F(OptObjTest, FlagIsSet)
{
    obj.flags = 3;
    // The result is the stored value masked with the constant and not 0 or 1: flags of 3 masked
    // with b = 2 give 2.
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", "b"), 2);
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", "a"), 1);
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", "c"), 0);
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", "nosuch"), 0);
    EXPECT_EQ(ek_opt_flag_is_set(p, "f", "fast"), 0);  // another group
    EXPECT_EQ(ek_opt_flag_is_set(p, "x", "x"), 0);     // no group
    EXPECT_EQ(ek_opt_flag_is_set(p, "nosuch", "a"), 0);
    // A plain int option with a group is tested by bits too: 3 & 2 gives 2, although mode is not
    // equal to slow.
    obj.mode = 3;
    EXPECT_EQ(ek_opt_flag_is_set(p, "mode", "slow"), 2);
}

TEST_F(OptObjTest, OlderTextGetterBufferRules)
{
    char buf[16];
    ASSERT_EQ(ek_opt_set(p, "bin", "0aFF", 0), 0);
    // Four digits and the terminator need 5 bytes. A binary that does not fit is refused as a
    // whole, while the number below is cut to the buffer, 123456 becoming "123".
    EXPECT_EQ(ek_get_string(p, "bin", nullptr, buf, 4), nullptr);
    EXPECT_EQ(ek_get_string(p, "bin", nullptr, buf, 5), buf);
    EXPECT_STREQ(buf, "0AFF");
    obj.x = 123456;
    EXPECT_EQ(ek_get_string(p, "x", nullptr, buf, 4), buf);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(ek_get_string(p, "x", nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(ek_get_string(p, "x", nullptr, buf, 0), nullptr);
    EXPECT_EQ(ek_get_string(p, "x", nullptr, buf, -1), nullptr);
    EXPECT_EQ(ek_get_string(p, "s", nullptr, nullptr, 0), nullptr);  // stored null
    ASSERT_EQ(ek_opt_set(p, "s", "abc", 0), 0);
    const EKOption *o = nullptr;
    // For a string the stored pointer itself comes back, so no buffer is needed and the caller
    // must not free it.
    EXPECT_EQ(ek_get_string(p, "s", &o, nullptr, 0), obj.s);
    EXPECT_EQ(o, &obj_options[8]);
    obj.q = EKRational{30000, 1001};
    EXPECT_STREQ(ek_get_string(p, "q", nullptr, buf, sizeof(buf)), "30000/1001");
    fx.child.cval = 9;
    EXPECT_STREQ(ek_get_string(p, "cval", nullptr, buf, sizeof(buf)), "9");  // children first
    EXPECT_EQ(ek_get_string(p, "nosuch", nullptr, buf, sizeof(buf)), nullptr);
    EXPECT_EQ(ek_get_string(p, "bad", nullptr, buf, sizeof(buf)), nullptr);
}

TEST_F(OptObjTest, EvaluationFunctionsWriteTheCallersVariable)
{
    const EKOption *x = ek_opt_find(p, "x", nullptr, 0, 0);
    const EKOption *f = ek_opt_find(p, "f", nullptr, 0, 0);
    // Different from every result below, to show that evaluation writes the caller's variable and
    // leaves the field alone.
    obj.x = 7;
    int v = 0;
    EXPECT_EQ(ek_opt_eval_int(p, x, "max", &v), 0);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(ek_opt_eval_int(p, x, "10+5", &v), 0);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(obj.x, 7);
    // A refused value must not reach the variable, so the 3 has to survive.
    v = 3;
    EXPECT_EQ(ek_opt_eval_int(p, x, "200", &v), EKERROR(ERANGE));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(messages(EK_LOG_ERROR), Messages{"Value 200.000000 for parameter 'x' out of range\n"});
    // Each function accepts only options of its own type; d is a double and so is refused here.
    EXPECT_EQ(ek_opt_eval_int(p, ek_opt_find(p, "d", nullptr, 0, 0), "1", &v), EKERROR(EINVAL));
    EXPECT_EQ(ek_opt_eval_int(p, nullptr, "1", &v), EKERROR(EINVAL));

    // The variable is also the starting value for signed texts: 1 with b added gives 3, and taking
    // a away leaves 2.
    int flags = 1;
    EXPECT_EQ(ek_opt_eval_flags(p, f, "+b", &flags), 0);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(ek_opt_eval_flags(p, f, "-a", &flags), 0);
    EXPECT_EQ(flags, 2);

    int64_t i64 = 0;
    EXPECT_EQ(ek_opt_eval_int64(p, ek_opt_find(p, "i64", nullptr, 0, 0), "2^40", &i64), 0);
    EXPECT_EQ(i64, INT64_C(1) << 40);
    float fl = 0;
    EXPECT_EQ(ek_opt_eval_float(p, ek_opt_find(p, "fl", nullptr, 0, 0), "1/4", &fl), 0);
    EXPECT_EQ(fl, 0.25f);
    double d = 1;
    EXPECT_EQ(ek_opt_eval_double(p, ek_opt_find(p, "d", nullptr, 0, 0), "PI", &d), 0);
    EXPECT_DOUBLE_EQ(d, M_PI);
    EXPECT_EQ(ek_opt_eval_double(p, x, "1", &d), EKERROR(EINVAL));
    EKRational q{0, 1};
    EXPECT_EQ(ek_opt_eval_q(p, ek_opt_find(p, "q", nullptr, 0, 0), "0.75", &q), 0);
    EXPECT_EQ(q.num, 3);
    EXPECT_EQ(q.den, 4);
    // The text is stored in steps, first 0 and then 0 + 1, so the old 1/2 leaves no trace in the
    // result.
    q = EKRational{1, 2};
    EXPECT_EQ(ek_opt_eval_q(p, ek_opt_find(p, "q", nullptr, 0, 0), "0+1", &q), 0);
    EXPECT_EQ(q.num, 1);
    EXPECT_EQ(q.den, 1);
    EXPECT_EQ(ek_opt_eval_q(p, ek_opt_find(p, "q", nullptr, 0, 0), "x", &q), EKERROR(EINVAL));
}

// ---------------------------------------------------------------- defaults

struct Defaults {
    const EKClass *cls;
    int i;
    int neg;
    int64_t big;
    int64_t exact;
    EKRational q;
    char *s;
    uint8_t *bin;
    int32_t bin_size;
    double d;
    float fl;
    int video;
    int refused;
    unsigned flags;
    int odd;
};

#define DOFF(field) static_cast<int>(offsetof(Defaults, field))
// The default values are chosen for their conversion: 3.9 and -3.9 lose their fraction, 500 is
// beyond its bound, and 4294967295 fits only after wrapping to -1. The entry "s" is used by its
// index 5 below.
const EKOption defaults_options[] = {
    {"i", nullptr, DOFF(i), EK_OPT_TYPE_INT, {.number = 3.9}, -100, 100, 0, nullptr},
    {"neg", nullptr, DOFF(neg), EK_OPT_TYPE_INT, {.number = -3.9}, -100, 100, 0, nullptr},
    {"x", nullptr, DOFF(big), EK_OPT_TYPE_INT64, {.number = 9007199254740992.0}, -kInf, kInf, 0, nullptr},
    {"exact", nullptr, DOFF(exact), EK_OPT_TYPE_INT64, {.number = 4503599627370496.0}, -kInf, kInf, 0, nullptr},
    {"q", nullptr, DOFF(q), EK_OPT_TYPE_RATIONAL, {.number = 0.5}, 0, 10, 0, nullptr},
    {"s", nullptr, DOFF(s), EK_OPT_TYPE_STRING, {.text = "abc"}, 0, 0, 0, nullptr},
    {"bin", nullptr, DOFF(bin), EK_OPT_TYPE_BINARY, {.number = 0}, 0, 0, 0, nullptr},
    {"d", nullptr, DOFF(d), EK_OPT_TYPE_DOUBLE, {.number = -1.25}, -10, 10, 0, nullptr},
    {"fl", nullptr, DOFF(fl), EK_OPT_TYPE_FLOAT, {.number = 0.75}, -10, 10, 0, nullptr},
    {"video", nullptr, DOFF(video), EK_OPT_TYPE_INT, {.number = 16}, 0, 100, V, nullptr},
    {"refused", nullptr, DOFF(refused), EK_OPT_TYPE_INT, {.number = 500}, 0, 100, 0, nullptr},
    {"flags", nullptr, DOFF(flags), EK_OPT_TYPE_FLAGS, {.number = 4294967295.0}, -1, 0, 0, nullptr},
    {"odd", nullptr, DOFF(odd), static_cast<EKOptionType>(42), {.number = 1}, 0, 0, 0, nullptr},
    {"k", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, 0, "g"},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
#undef DOFF
const EKClass defaults_class = {"defaults", ek_default_item_name, defaults_options,
                                EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};

TEST_F(OptTest, DefaultsAreStoredByType)
{
    Defaults obj{};
    obj.cls = &defaults_class;
    // Binary options get no default, so this block must still be in place afterwards. ek_opt_free
    // at the end releases it.
    uint8_t *block = static_cast<uint8_t *>(ek_malloc(1));
    obj.bin = block;
    obj.bin_size = 1;
    // A marker for an option whose default of 500 lies beyond its maximum of 100: the old value
    // must stay.
    obj.refused = 77;
    ek_opt_set_defaults(&obj);
    EXPECT_EQ(obj.i, 3);
    EXPECT_EQ(obj.neg, -3);
    EXPECT_EQ(obj.big, INT64_C(9007199254740992));
    EXPECT_EQ(obj.exact, INT64_C(4503599627370496));
    EXPECT_EQ(obj.q.num, 1);
    EXPECT_EQ(obj.q.den, 2);
    ASSERT_NE(obj.s, nullptr);
    EXPECT_STREQ(obj.s, "abc");
    // The field must own a copy, because ek_opt_free releases it and the text in the table is a
    // constant.
    EXPECT_NE(obj.s, defaults_options[5].default_value.text);
    EXPECT_EQ(obj.bin, block);
    EXPECT_EQ(obj.bin_size, 1);
    EXPECT_EQ(obj.d, -1.25);
    EXPECT_EQ(obj.fl, 0.75f);
    EXPECT_EQ(obj.video, 16);
    EXPECT_EQ(obj.refused, 77);
    EXPECT_EQ(obj.flags, 0xFFFFFFFFu);  // 4294967295 wraps to -1 within the bounds
    // The 64-bit default of 2^53 gives a precision message and 2^52 does not. The unknown type is
    // only reported, and its field is skipped.
    EXPECT_EQ(messages(EK_LOG_DEBUG),
              (Messages{"loss of precision in default of x\n",
                        "EKOption type 42 of option odd not implemented yet\n"}));
    EXPECT_EQ(messages(EK_LOG_ERROR),
              Messages{"Value 500.000000 for parameter 'refused' out of range\n"});
    for (const LogLine &l : g_log)
        EXPECT_EQ(l.ctx, &obj);
    ek_opt_free(&obj);
}

TEST_F(OptTest, DefaultsSelectedByMask)
{
    Defaults obj{};
    obj.cls = &defaults_class;
    // Neither -7 is a default, so each of the two fields shows whether it was written.
    obj.i = obj.video = -7;
    // An option is chosen when its flags under the mask equal the last argument. V with V picks
    // only "video"; V with 0, further down, picks the options that lack V.
    ek_opt_set_defaults2(&obj, V, V);
    EXPECT_EQ(obj.video, 16);
    EXPECT_EQ(obj.i, -7);
    EXPECT_EQ(obj.s, nullptr);
    obj.video = -7;
    ek_opt_set_defaults2(&obj, V, 0);
    EXPECT_EQ(obj.video, -7);
    EXPECT_EQ(obj.i, 3);
    EXPECT_STREQ(obj.s, "abc");
    ek_opt_free(&obj);
}

// ---------------------------------------------------------------- option strings

struct Pairs {
    const EKClass *cls;
    char *a;
    int b;
};

const EKOption pairs_options[] = {
    {"a", nullptr, static_cast<int>(offsetof(Pairs, a)), EK_OPT_TYPE_STRING, {.text = nullptr}, 0, 0, 0, nullptr},
    {"b", nullptr, static_cast<int>(offsetof(Pairs, b)), EK_OPT_TYPE_INT, {.number = 0}, 0, 100, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
const EKClass pairs_class = {"pairs", ek_default_item_name, pairs_options, EKUTIL_VERSION_INT,
                             0, 0, nullptr, nullptr};

TEST_F(OptTest, OptionStrings)
{
    // Success returns the number of pairs set. Reading stops at the first error and earlier pairs
    // stay, so "b=5:b=500" leaves 5. Each separator argument is a set of characters, as ":-"
    // shows. Blanks around keys and values are dropped, while quotes or a backslash protect a
    // separator. In "a=1::b=2" the second colon becomes part of the key ":b".
    const struct {
        const char *opts;
        const char *kv_sep;
        const char *pair_sep;
        int result;
        const char *a;  // null: left null
        int b;
        Messages errors;
    } cases[] = {
        {"a=1:b=2", "=", ":", 2, "1", 2, {}},
        {"", "=", ":", 0, nullptr, 0, {}},
        {"a=1:", "=", ":", 1, "1", 0, {}},
        {"a='1:2'", "=", ":", 1, "1:2", 0, {}},
        {" a = x y ;b=3", "=", ";", 2, "x y", 3, {}},
        {"a:1,b-4", ":-", ",", 2, "1", 4, {}},
        {"a=\\:", "=", ":", 1, ":", 0, {}},
        {"a=", "=", ":", 1, "", 0, {}},
        {"a", "=", ":", EKERROR(EINVAL), nullptr, 0,
         {"Missing key or no key/value separator found after key 'a'\n"}},
        {"=1", "=", ":", EKERROR(EINVAL), nullptr, 0,
         {"Missing key or no key/value separator found after key ''\n"}},
        {"zz=1", "=", ":", EKERROR_OPTION_NOT_FOUND, nullptr, 0, {"Key 'zz' not found.\n"}},
        {"a=1::b=2", "=", ":", EKERROR_OPTION_NOT_FOUND, "1", 0, {"Key ':b' not found.\n"}},
        {"b=5:b=500", "=", ":", EKERROR(ERANGE), nullptr, 5,
         {"Value 500.000000 for parameter 'b' out of range\n"}},
        {"b=5:b=oops", "=", ":", EKERROR(EINVAL), nullptr, 5,
         {"Undefined constant or missing '(' in 'oops'\n",
          "Unable to parse option value \"oops\"\n"}},
    };
    for (const auto &c : cases) {
        g_log.clear();
        // A new object for each case, so b = 0 and a null a mean that nothing was stored.
        Pairs obj{&pairs_class, nullptr, 0};
        EXPECT_EQ(ek_set_options_string(&obj, c.opts, c.kv_sep, c.pair_sep), c.result) << c.opts;
        if (c.a) {
            EXPECT_STREQ(obj.a, c.a) << c.opts;
        } else {
            EXPECT_EQ(obj.a, nullptr) << c.opts;
        }
        EXPECT_EQ(obj.b, c.b) << c.opts;
        EXPECT_EQ(messages(EK_LOG_ERROR), c.errors) << c.opts;
        ek_opt_free(&obj);
    }
    Pairs obj{&pairs_class, nullptr, 0};
    EXPECT_EQ(ek_set_options_string(&obj, nullptr, "=", ":"), 0);
}

// The text may be the value of a field it replaces: a string option that
// holds further options for its own object, given "a=...:b=..." by a user.
TEST_F(OptTest, OptionStringMayLieInAFieldItReplaces)
{
    // Storing the first pair replaces a, the very text being read. The pair b=5 comes after it and
    // is read correctly only if the text outlives that step.
    Pairs obj{&pairs_class, ek_strdup("a=replaced:b=5"), 0};
    ASSERT_NE(obj.a, nullptr);
    EXPECT_EQ(ek_set_options_string(&obj, obj.a, "=", ":"), 2);
    EXPECT_STREQ(obj.a, "replaced");
    EXPECT_EQ(obj.b, 5);
    ek_opt_free(&obj);
}

TEST_F(OptObjTest, HostileTextNeverBreaksTheStructure)
{
    // Random texts over the characters the parsers treat specially, applied
    // to every option and as whole option strings: results are 0, a count or
    // one of the documented codes, and the sanitizer run sees every access.
    const char alphabet[] = "abcfxqsmode=:;'\\+-*/()0123456789.eEkMGiPIQ \t";
    // A fixed seed gives the same texts on every run. Unsigned arithmetic wraps at 2^32 by
    // definition, and the low eight bits are dropped because they repeat after short periods in a
    // generator of this kind.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const int allowed[] = {0, EKERROR(EINVAL), EKERROR(ERANGE), EKERROR(ENOMEM),
                           EKERROR_OPTION_NOT_FOUND};
    auto is_allowed = [&](int r) {
        // Positive results are the pair counts returned for option strings.
        return r > 0 || std::find(std::begin(allowed), std::end(allowed), r) != std::end(allowed);
    };
    for (int round = 0; round < 3000; round++) {
        std::string text;
        const size_t length = next() % 40;
        // The terminating zero of the array is left out; it would end the text early.
        for (size_t i = 0; i < length; i++)
            text += alphabet[next() % (sizeof(alphabet) - 1)];
        for (const EKOption *o = ek_opt_next(p, nullptr); o; o = ek_opt_next(p, o)) {
            // Constants have no field to set, so only real options are tried, including the one of
            // unknown type.
            if (o->type != EK_OPT_TYPE_CONST) {
                EXPECT_TRUE(is_allowed(ek_opt_set(p, o->name, text.c_str(), 0))) << text;
            }
        }
        EXPECT_TRUE(is_allowed(ek_set_options_string(p, text.c_str(), "=", ":;"))) << text;
        // Without this the list would grow through all 3000 rounds.
        g_log.clear();
    }
}

// ---------------------------------------------------------------- the end-to-end request

struct Decoder {
    const EKClass *cls;
    int b;
    int mode;
};

// "title" has offset 0 and so cannot be set; it is there for the listing. The listing test expects
// these entries line by line, in this order.
const EKOption decoder_options[] = {
    {"b", "set bitrate", static_cast<int>(offsetof(Decoder, b)), EK_OPT_TYPE_INT, {.number = 0}, 0, INT_MAX, E | V, nullptr},
    {"mode", "decoding mode", static_cast<int>(offsetof(Decoder, mode)), EK_OPT_TYPE_INT, {.number = 0}, 0, 10, D, "m"},
    {"fast", "quick", 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, D, "m"},
    {"slow", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, D, "m"},
    {"title", nullptr, 0, EK_OPT_TYPE_STRING, {.text = nullptr}, 0, 0, E, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};
const EKClass decoder_class = {"decoder", ek_default_item_name, decoder_options,
                               EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};

TEST_F(OptTest, RequestFromEndToEnd)
{
    Decoder obj{&decoder_class, 0, 0};
    const std::string prefix = prefix_of("decoder", &obj);
    EXPECT_EQ(ek_set_options_string(&obj, "b=1M:mode=fast", "=", ":"), 2);
    EXPECT_EQ(obj.b, 1000000);
    EXPECT_EQ(obj.mode, 1);
    // Each pair logs one debug message and nothing else when it succeeds.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].level, EK_LOG_DEBUG);
    EXPECT_EQ(g_log[0].ctx, &obj);
    EXPECT_EQ(g_log[0].prefixed, prefix + "Setting value '1M' for key 'b'\n");
    EXPECT_EQ(g_log[1].level, EK_LOG_DEBUG);
    EXPECT_EQ(g_log[1].prefixed, prefix + "Setting value 'fast' for key 'mode'\n");

    g_log.clear();
    EXPECT_EQ(ek_set_options_string(&obj, "bogus=1", "=", ":"), EKERROR_OPTION_NOT_FOUND);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].level, EK_LOG_DEBUG);
    // The debug message comes before the lookup, so it appears for an unknown key too.
    EXPECT_EQ(g_log[0].prefixed, prefix + "Setting value '1' for key 'bogus'\n");
    EXPECT_EQ(g_log[1].level, EK_LOG_ERROR);
    EXPECT_EQ(g_log[1].ctx, &obj);
    EXPECT_EQ(g_log[1].prefixed, prefix + "Key 'bogus' not found.\n");

    // Through the default callback at the default level only the error
    // reaches standard error (not a terminal here, so without colour).
    ek_log_set_callback(nullptr);
    std::FILE *tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    // Flushed before the switch so that text already buffered goes to the real standard error and
    // not into the file.
    std::fflush(stderr);
    // Kept so that the descriptor can be put back. Between the two dup2 calls everything written
    // to standard error lands in the temporary file.
    const int saved = dup(2);
    dup2(fileno(tmp), 2);
    EXPECT_EQ(ek_set_options_string(&obj, "b=2:bogus=1", "=", ":"), EKERROR_OPTION_NOT_FOUND);
    // Must come before the restore, otherwise buffered output would miss the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(tmp);
    char out[512] = {};
    const size_t n = std::fread(out, 1, sizeof(out) - 1, tmp);
    std::fclose(tmp);
    // The exact comparison also shows that the debug messages of both pairs were held back. b was
    // set before the unknown key stopped the parsing.
    EXPECT_EQ(std::string(out, n), prefix + "Key 'bogus' not found.\n");
    EXPECT_EQ(obj.b, 2);
}

// ---------------------------------------------------------------- listing

// The listing as lines of text (each line's pieces joined), without prefix.
std::vector<std::string> listing_lines()
{
    // Starts with one empty line to append to, and each newline opens another. When the listing
    // ends with a newline an empty line is left over, which pop_back removes. The pieces "-b", "
    // <int>" and "\n" thus become one line.
    std::vector<std::string> lines(1);
    for (const LogLine &l : g_log) {
        EXPECT_EQ(l.level, EK_LOG_INFO);
        lines.back() += l.text;
        if (!l.text.empty() && l.text.back() == '\n')
            lines.emplace_back();
    }
    lines.pop_back();
    return lines;
}

TEST_F(OptTest, ListingMatchesTheLayout)
{
    // Only the class is needed: the address of a class pointer stands in for an object, as nothing
    // is read from the fields.
    const EKClass *cls = &decoder_class;
    EXPECT_EQ(ek_opt_show2(&cls, nullptr, E | D, 0), 0);
    // The letters stand for encoding, decoding, video, audio and subtitle, with a dot for each one
    // not set. Constants are indented below the option whose group they share, and a missing help
    // text leaves no trailing space.
    const std::vector<std::string> expected = {
        "decoder EKOptions:\n",
        "-b                 <int>   E.V.. set bitrate\n",
        "-mode              <int>   .D... decoding mode\n",
        "   fast                    .D... quick\n",
        "   slow                    .D...\n",
        "-title             <string> E....\n",
    };
    EXPECT_EQ(listing_lines(), expected);

    g_log.clear();
    // An option must have at least one of the required bits, so with none required only the
    // heading is left.
    EXPECT_EQ(ek_opt_show2(&cls, nullptr, 0, 0), 0);
    EXPECT_EQ(listing_lines(), std::vector<std::string>{"decoder EKOptions:\n"});

    g_log.clear();
    // The last argument excludes options: "b" carries V and disappears, though it still has a
    // required bit.
    EXPECT_EQ(ek_opt_show2(&cls, nullptr, E | D, V), 0);
    EXPECT_EQ(listing_lines(), (std::vector<std::string>{expected[0], expected[2], expected[3],
                                                         expected[4], expected[5]}));

    g_log.clear();
    EXPECT_EQ(ek_opt_show2(nullptr, nullptr, E | D, 0), -1);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(OptTest, ListingDetails)
{
    struct L {
        const EKClass *cls;
        int v;
    };
    // The first option sets all five letters, and its name is longer than the column, which is
    // widened and not cut. "c1" shares its group and has the required bit. "hidden" lacks that
    // bit, and "other" belongs to another group, so neither is listed. The option of unknown type
    // gets a blank type column.
    const EKOption options[] = {
        {"averyveryverylongname", "h", 8, EK_OPT_TYPE_RATIONAL, {.number = 0}, 0, 0, 63, "g"},
        {"c1", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, A, "g"},
        {"hidden", "not shown: no required bit", 0, EK_OPT_TYPE_CONST, {.number = 2}, 0, 0, E, "g"},
        {"other", nullptr, 0, EK_OPT_TYPE_CONST, {.number = 1}, 0, 0, A, "h"},
        {"odd", nullptr, 8, static_cast<EKOptionType>(9), {.number = 0}, 0, 0, A | EK_OPT_FLAG_SUBTITLE, nullptr},
        {"bin", nullptr, 8, EK_OPT_TYPE_BINARY, {.number = 0}, 0, 0, A, nullptr},
        {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
    };
    const EKClass cls = {"listing", ek_default_item_name, options, EKUTIL_VERSION_INT, 0, 0, nullptr, nullptr};
    L obj{&cls, 0};
    EXPECT_EQ(ek_opt_show2(&obj, &obj, A, 0), 0);
    const std::vector<std::string> expected = {
        "listing EKOptions:\n",
        "-averyveryverylongname <rational> EDVAS h\n",
        "   c1                      ...A.\n",
        "-odd                       ...AS\n",
        "-bin               <binary> ...A.\n",
    };
    EXPECT_EQ(listing_lines(), expected);
    // The logger prefixes each line once, with the listing's context.
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0].prefixed, prefix_of("listing", &obj) + "listing EKOptions:\n");
    for (const LogLine &l : g_log)
        EXPECT_EQ(l.ctx, &obj);
}

}  // namespace
