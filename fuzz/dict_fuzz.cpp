// Runs sequences of dictionary operations with flags, keys and values taken
// from the input, including keys and values that point into the dictionary
// itself, and checks after each step that the record is consistent.

#include <cerrno>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "ekutil/dict.h"
#include "ekutil/error.h"
#include "ekutil/mem.h"
#include "fuzz_input.h"

namespace {

// Every entry is reachable by enumeration, keys and values are non-null and
// terminated, and an empty dictionary is the null pointer.
void check_consistent(const EKDictionary *dict)
{
    if (!dict)
        return;
    EK_FUZZ_CHECK(dict->count >= 0);
    int seen = 0;
    for (const EKDictionaryEntry *e = nullptr; (e = ek_dict_get(dict, "", e, EK_DICT_PREFIX_MATCH));) {
        EK_FUZZ_CHECK(e == &dict->entries[seen]);
        EK_FUZZ_CHECK(e->key && e->value);
        (void)std::strlen(e->key);
        (void)std::strlen(e->value);
        ++seen;
    }
    EK_FUZZ_CHECK(seen == dict->count);
}

// A key or value: from the input, or (when the dictionary has entries) one
// of its own strings.
const char *pick(FuzzedDataProvider &input, const EKDictionary *dict, std::string &storage)
{
    const uint8_t how = input.ConsumeIntegral<uint8_t>();
    if (dict && dict->count > 0 && (how & 3) == 3) {
        const EKDictionaryEntry &e = dict->entries[(how >> 3) % dict->count];
        return how & 4 ? e.value : e.key;
    }
    if ((how & 3) == 2)
        return nullptr;
    storage = input.ConsumeRandomLengthString(64);
    return storage.c_str();
}

bool has_pair(const EKDictionary *dict, const char *key, const char *value)
{
    for (const EKDictionaryEntry *e = nullptr; (e = ek_dict_get(dict, key, e, EK_DICT_CASE_SENSITIVE));)
        if (std::strcmp(e->key, key) == 0 && std::strcmp(e->value, value) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    FuzzedDataProvider input(data, size);
    EKDictionary *dict = nullptr;
    EKDictionary *copy = nullptr;

    while (input.remaining_bytes() > 0) {
        const uint8_t op = input.ConsumeIntegral<uint8_t>();
        const int flags = input.ConsumeIntegral<uint8_t>() & 63;
        std::string key_storage, value_storage;
        const char *key = pick(input, dict, key_storage);
        const char *value = pick(input, dict, value_storage);
        switch (op % 4) {
        case 0:
        case 1: {
            // Handed-over strings must come from ek_malloc(); copy what the
            // input chose (it may live in the dictionary and go away).
            char *take_key = (flags & EK_DICT_TAKE_KEY) && key ? ek_strdup(key) : nullptr;
            char *take_value = (flags & EK_DICT_TAKE_VALUE) && value ? ek_strdup(value) : nullptr;
            const std::string key_before = key ? key : "";
            const std::string value_before = value ? value : "";
            const bool had_key = key && ek_dict_get(dict, key, nullptr, flags & ~EK_DICT_PREFIX_MATCH);
            const int ret = ek_dict_set(&dict, take_key ? take_key : key, take_value ? take_value : value, flags);
            EK_FUZZ_CHECK(ret == 0 || ret == EKERROR(EINVAL) || ret == EKERROR(ENOMEM));
            EK_FUZZ_CHECK((ret == EKERROR(EINVAL)) == (key == nullptr));
            // A plain insertion, replacement or first append is found again
            // with its value (earlier case-insensitive or prefix operations
            // may have left several entries with the same key).
            const bool plain = !(flags & (EK_DICT_KEEP_EXISTING | EK_DICT_APPEND_VALUE));
            if (ret == 0 && value && !(flags & EK_DICT_PREFIX_MATCH) && (flags & EK_DICT_CASE_SENSITIVE) &&
                (plain || ((flags & EK_DICT_APPEND_VALUE) && !had_key)))
                EK_FUZZ_CHECK(has_pair(dict, key_before.c_str(), value_before.c_str()));
            // Success never leaves an empty record behind.
            if (ret == 0)
                EK_FUZZ_CHECK(!dict || dict->count > 0);
            break;
        }
        case 2: {
            if (!key)
                break;
            for (const EKDictionaryEntry *e = nullptr; (e = ek_dict_get(dict, key, e, flags));)
                EK_FUZZ_CHECK(e >= dict->entries && e < dict->entries + dict->count);
            break;
        }
        case 3:
            if (flags & 1) {
                // The copy ignores the handing-over flags: src keeps its strings.
                ek_dict_copy(&copy, dict, flags);
                check_consistent(copy);
            } else if (flags & 2) {
                ek_dict_free(&copy);
                EK_FUZZ_CHECK(copy == nullptr);
            } else {
                ek_dict_free(&dict);
                EK_FUZZ_CHECK(dict == nullptr);
            }
            break;
        }
        check_consistent(dict);
    }
    ek_dict_free(&dict);
    ek_dict_free(&copy);
    return 0;
}
