#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ekutil/dict.h"
#include "ekutil/error.h"
#include "ekutil/mem.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every entry in array order, through the documented enumeration.
Pairs entries(const EKDictionary *dict)
{
    Pairs out;
    const EKDictionaryEntry *e = nullptr;
    while ((e = ek_dict_get(dict, "", e, EK_DICT_PREFIX_MATCH)))
        out.emplace_back(e->key, e->value);
    return out;
}

class Dict : public ::testing::Test {
protected:
    void TearDown() override
    {
        ek_max_alloc(2147483647);
        ek_dict_free(&dict);
        EXPECT_EQ(dict, nullptr);
    }
    void set(const char *key, const char *value, int flags = 0) { ASSERT_EQ(ek_dict_set(&dict, key, value, flags), 0); }
    EKDictionary *dict = nullptr;
};

TEST_F(Dict, InsertionReplacementAndRemovalOrder)
{
    EXPECT_EQ(ek_dict_get(nullptr, "a", nullptr, 0), nullptr);
    set("a", "1");
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->count, 1);
    set("b", "2");
    set("c", "3");
    set("a", "4");  // c moves into a's slot, the new a goes to the end
    EXPECT_EQ(entries(dict), (Pairs{{"c", "3"}, {"b", "2"}, {"a", "4"}}));
    set("c", nullptr);  // a, the last entry, moves into c's slot
    EXPECT_EQ(entries(dict), (Pairs{{"a", "4"}, {"b", "2"}}));
    set("zz", nullptr);  // nothing to remove
    EXPECT_EQ(entries(dict), (Pairs{{"a", "4"}, {"b", "2"}}));
    set("a", nullptr);
    set("b", nullptr);
    EXPECT_EQ(dict, nullptr);  // the last removal releases the record
    set("x", nullptr);         // removing from the empty dictionary
    EXPECT_EQ(dict, nullptr);
}

TEST_F(Dict, MatchingRules)
{
    set("Title", "t");
    set("artist", "a");
    EXPECT_STREQ(ek_dict_get(dict, "TITLE", nullptr, 0)->value, "t");
    EXPECT_EQ(ek_dict_get(dict, "TITLE", nullptr, EK_DICT_CASE_SENSITIVE), nullptr);
    EXPECT_NE(ek_dict_get(dict, "Title", nullptr, EK_DICT_CASE_SENSITIVE), nullptr);
    EXPECT_EQ(ek_dict_get(dict, "ti", nullptr, 0), nullptr);
    EXPECT_STREQ(ek_dict_get(dict, "ti", nullptr, EK_DICT_PREFIX_MATCH)->key, "Title");
    EXPECT_EQ(ek_dict_get(dict, "titles", nullptr, EK_DICT_PREFIX_MATCH), nullptr);
    // A search continues after prev.
    const EKDictionaryEntry *first = ek_dict_get(dict, "", nullptr, EK_DICT_PREFIX_MATCH);
    EXPECT_STREQ(ek_dict_get(dict, "", first, EK_DICT_PREFIX_MATCH)->key, "artist");
    EXPECT_EQ(ek_dict_get(dict, "TITLE", first, 0), nullptr);
    // A case-insensitive replacement stores the new key; a prefix set
    // replaces the first entry that starts with the key.
    set("TITLE", "T");
    EXPECT_EQ(entries(dict), (Pairs{{"artist", "a"}, {"TITLE", "T"}}));
    set("art", "b", EK_DICT_PREFIX_MATCH);
    EXPECT_EQ(entries(dict), (Pairs{{"TITLE", "T"}, {"art", "b"}}));
}

TEST_F(Dict, KeepExistingAndAppend)
{
    set("k", "x");
    set("k", "z", EK_DICT_KEEP_EXISTING);
    set("k", "y", EK_DICT_APPEND_VALUE);
    set("n", "new", EK_DICT_APPEND_VALUE);
    EXPECT_EQ(entries(dict), (Pairs{{"k", "xy"}, {"n", "new"}}));
    // Handed-over strings are owned even when nothing is changed or removed.
    set(ek_strdup("k"), ek_strdup("w"), EK_DICT_TAKE_KEY | EK_DICT_TAKE_VALUE | EK_DICT_KEEP_EXISTING);
    set(ek_strdup("n"), nullptr, EK_DICT_TAKE_KEY);
    // Appending a handed-over value keeps the old one and releases the given string.
    set("k", ek_strdup("z"), EK_DICT_TAKE_VALUE | EK_DICT_APPEND_VALUE);
    EXPECT_EQ(entries(dict), (Pairs{{"k", "xyz"}}));
    // Appending a null value removes the entry, old value included.
    set("k", nullptr, EK_DICT_APPEND_VALUE);
    EXPECT_EQ(dict, nullptr);
}

TEST_F(Dict, TakesOwnershipOfCallerStrings)
{
    char *key = ek_strdup("key");
    char *value = ek_strdup("value");
    set(key, value, EK_DICT_TAKE_KEY | EK_DICT_TAKE_VALUE);
    const EKDictionaryEntry *e = ek_dict_get(dict, "key", nullptr, 0);
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->value, value);
    set("key", "other");
    EXPECT_STREQ(ek_dict_get(dict, "key", nullptr, 0)->value, "other");
}

TEST_F(Dict, KeyAndValueMayPointIntoTheDictionary)
{
    set("a", "1");
    set("b", "22");
    const EKDictionaryEntry *e = ek_dict_get(dict, "a", nullptr, 0);
    set(e->key, e->value);  // replace an entry by itself
    e = ek_dict_get(dict, "b", nullptr, 0);
    set(e->key, e->value, EK_DICT_APPEND_VALUE);
    e = ek_dict_get(dict, "a", nullptr, 0);
    set("b", e->value);
    e = ek_dict_get(dict, "b", nullptr, 0);
    set("b", e->key);
    EXPECT_EQ(entries(dict), (Pairs{{"a", "1"}, {"b", "b"}}));
    set("c", "3");
    // Copying a dictionary into itself reads strings that the insertions
    // replace (the leak and address checkers watch).
    ek_dict_copy(&dict, dict, EK_DICT_APPEND_VALUE);
    EXPECT_EQ(dict->count, 3);
}

TEST_F(Dict, FailedAllocationsChangeNothingAndLeakNothing)
{
    const std::string long_value(200, 'v');
    set("k", "short");
    set("m", long_value.c_str());
    ek_max_alloc(32 + 100);  // requests above 100 bytes fail

    // Growing the old value for an append.
    EXPECT_EQ(ek_dict_set(&dict, "m", "tail", EK_DICT_APPEND_VALUE), EKERROR(ENOMEM));
    // Copying a value, for a new key and for a replacement.
    EXPECT_EQ(ek_dict_set(&dict, "new", long_value.c_str(), 0), EKERROR(ENOMEM));
    EXPECT_EQ(ek_dict_set(&dict, "k", long_value.c_str(), 0), EKERROR(ENOMEM));
    // Copying a key.
    EXPECT_EQ(ek_dict_set(&dict, long_value.c_str(), "v", 0), EKERROR(ENOMEM));
    EXPECT_EQ(entries(dict), (Pairs{{"k", "short"}, {"m", long_value}}));

    // Handed-over strings are released on failure (the leak checker watches).
    ek_max_alloc(2147483647);
    char *key = ek_strdup("taken");
    char *value = ek_strdup("taken");
    ek_max_alloc(32 + 100);
    EXPECT_EQ(ek_dict_set(&dict, key, long_value.c_str(), EK_DICT_TAKE_KEY), EKERROR(ENOMEM));
    EXPECT_EQ(ek_dict_set(&dict, long_value.c_str(), value, EK_DICT_TAKE_VALUE), EKERROR(ENOMEM));

    // Growing the entry array of two pointers an entry: the largest block
    // (100 bytes) holds 6 entries on 64-bit targets, 12 on 32-bit ones.
    const int fitting = 100 / static_cast<int>(sizeof(EKDictionaryEntry));
    for (int n = dict->count; n < fitting; ++n) {
        char key[16];
        std::snprintf(key, sizeof(key), "n%d", n);
        set(key, "x");
    }
    EXPECT_EQ(ek_dict_set(&dict, "e", "x", 0), EKERROR(ENOMEM));
    EXPECT_EQ(dict->count, fitting);
    EXPECT_EQ(ek_dict_get(dict, "e", nullptr, 0), nullptr);

    // A new dictionary whose record cannot be allocated stays null.
    EKDictionary *other = nullptr;
    ek_max_alloc(0);
    EXPECT_EQ(ek_dict_set(&other, "k", "v", 0), EKERROR(ENOMEM));
    EXPECT_EQ(other, nullptr);
}

// Each allocation of each kind of insertion fails in turn: the insertion
// reports ENOMEM and the entries are exactly as before, or it succeeds.
TEST(DictAllocation, EveryFailureLeavesTheEntriesAsTheyWere)
{
    const Pairs start{{"k", "old"}, {"m", "mm"}};
    const struct Case {
        const char *key, *value;
        int flags;
        bool take_key, take_value;
        Pairs after;
    } cases[] = {
        {"new", "v", 0, false, false, {{"k", "old"}, {"m", "mm"}, {"new", "v"}}},
        {"k", "v", 0, false, false, {{"m", "mm"}, {"k", "v"}}},
        {"K", "v", EK_DICT_TAKE_KEY | EK_DICT_TAKE_VALUE, true, true, {{"m", "mm"}, {"K", "v"}}},
        {"n", "v", EK_DICT_TAKE_VALUE, false, true, {{"k", "old"}, {"m", "mm"}, {"n", "v"}}},
        {"m", "+", EK_DICT_APPEND_VALUE, false, false, {{"k", "old"}, {"m", "mm+"}}},
        {"m", "+", EK_DICT_APPEND_VALUE | EK_DICT_TAKE_VALUE, false, true, {{"k", "old"}, {"m", "mm+"}}},
        {"k", nullptr, 0, false, false, {{"m", "mm"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " flags " + std::to_string(c.flags));
        walk_allocation_failures(
            [&](uint32_t n) {
                EKDictionary *dict = nullptr;
                for (const auto &[key, value] : start)
                    EXPECT_EQ(ek_dict_set(&dict, key.c_str(), value.c_str(), 0), 0);
                // Handed-over strings are made before the failure is armed:
                // the dictionary owns them, stored or released.
                char *key = c.take_key ? ek_strdup(c.key) : const_cast<char *>(c.key);
                char *value = c.take_value ? ek_strdup(c.value) : const_cast<char *>(c.value);
                ek::fail_nth_allocation(n);
                const int ret = ek_dict_set(&dict, key, value, c.flags);
                return std::make_pair(ret, dict);
            },
            [&](std::pair<int, EKDictionary *> r, bool failed) {
                EXPECT_EQ(r.first, failed ? EKERROR(ENOMEM) : 0);
                EXPECT_EQ(entries(r.second), failed ? start : c.after);
                ek_dict_free(&r.second);
            });
    }

    // The record of a new dictionary, then its first entry.
    const uint32_t allocations = walk_allocation_failures(
        [](uint32_t n) {
            EKDictionary *dict = nullptr;
            ek::fail_nth_allocation(n);
            const int ret = ek_dict_set(&dict, "k", "v", 0);
            return std::make_pair(ret, dict);
        },
        [](std::pair<int, EKDictionary *> r, bool failed) {
            EXPECT_EQ(r.first, failed ? EKERROR(ENOMEM) : 0);
            EXPECT_EQ(entries(r.second), failed ? Pairs() : (Pairs{{"k", "v"}}));
            ek_dict_free(&r.second);
        });
    EXPECT_EQ(allocations, 4u);  // key, value, record, entry array
}

TEST(DictAllocation, CopyKeepsWhatCouldBeCopied)
{
    walk_allocation_failures(
        [](uint32_t n) {
            EKDictionary *src = nullptr, *dst = nullptr;
            for (const char *key : {"a", "b", "c"})
                EXPECT_EQ(ek_dict_set(&src, key, key, 0), 0);
            EXPECT_EQ(ek_dict_set(&dst, "b", "old", 0), 0);
            ek::fail_nth_allocation(n);
            ek_dict_copy(&dst, src, 0);
            ek_dict_free(&src);
            return dst;
        },
        [](EKDictionary *dst, bool failed) {
            // Every entry is either the one from before or a whole copy.
            const Pairs got = entries(dst);
            for (const auto &[key, value] : got)
                EXPECT_TRUE(value == key || (key == "b" && value == "old")) << key << "=" << value;
            if (!failed) {
                EXPECT_EQ(got, (Pairs{{"a", "a"}, {"b", "b"}, {"c", "c"}}));
            }
            ek_dict_free(&dst);
        });
}

TEST_F(Dict, CopyMergesUnderTheGivenFlags)
{
    set("Title", "a");
    set("title", "b", EK_DICT_CASE_SENSITIVE);
    EKDictionary *copy = nullptr;
    ek_dict_copy(&copy, dict, EK_DICT_CASE_SENSITIVE);
    EXPECT_EQ(entries(copy), entries(dict));
    ek_dict_free(&copy);
    ek_dict_copy(&copy, dict, 0);  // keys differing in case merge
    EXPECT_EQ(entries(copy), (Pairs{{"title", "b"}}));
    ek_dict_free(&copy);
    // The source keeps its strings even when told to hand them over.
    ek_dict_copy(&copy, dict, EK_DICT_TAKE_KEY | EK_DICT_TAKE_VALUE | EK_DICT_CASE_SENSITIVE);
    EXPECT_EQ(entries(copy), entries(dict));
    EXPECT_NE(copy->entries[0].key, dict->entries[0].key);
    ek_dict_free(&copy);
    ek_dict_copy(&copy, nullptr, 0);
    EXPECT_EQ(copy, nullptr);
}

}  // namespace
