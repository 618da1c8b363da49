// Dictionary: an unsorted array of owned key/value strings.
//
// ek_dict_set() builds every string it is going to store before it changes
// anything, so a failed allocation leaves the entries exactly as they were
// and a key or value that points into the dictionary itself is copied before
// the string it points to is released.

#include "ekutil/dict.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/mem.h"

namespace {

bool key_matches(const char *stored, const char *searched, int flags)
{
    size_t i = 0;
    if (flags & EK_DICT_CASE_SENSITIVE) {
        while (searched[i] && stored[i] == searched[i])
            ++i;
    } else {
        while (searched[i] && std::toupper(static_cast<unsigned char>(stored[i])) ==
                                  std::toupper(static_cast<unsigned char>(searched[i])))
            ++i;
    }
    if (searched[i])
        return false;
    return stored[i] == '\0' || (flags & EK_DICT_PREFIX_MATCH);
}

// Index of the first entry at or after start whose key matches, or -1.
int32_t find_entry(const EKDictionary *dict, const char *key, int32_t start, int flags)
{
    for (int32_t i = start; i < dict->count; ++i)
        if (key_matches(dict->entries[i].key, key, flags))
            return i;
    return -1;
}

void release_dictionary(EKDictionary **dict_ptr)
{
    EKDictionary *dict = *dict_ptr;
    for (int32_t i = dict->count - 1; i >= 0; --i) {
        ek_free(dict->entries[i].key);
        ek_free(dict->entries[i].value);
    }
    ek_free(dict->entries);
    ek_freep(dict_ptr);
}

// old followed by tail in a new block, or null.
char *concatenate(const char *old, const char *tail)
{
    const size_t old_length = std::strlen(old);
    const size_t tail_length = std::strlen(tail);
    if (old_length + tail_length >= UINT32_MAX)
        return nullptr;
    char *joined = static_cast<char *>(ek_malloc(static_cast<uint32_t>(old_length + tail_length + 1)));
    if (!joined)
        return nullptr;
    std::memcpy(joined, old, old_length);
    std::memcpy(joined + old_length, tail, tail_length + 1);
    return joined;
}

int dict_set(EKDictionary **dict_ptr, const char *key, const char *value, int flags)
{
    // Strings handed over with the TAKE flags belong to the dictionary from
    // here on: whatever happens, each is either stored or released.
    char *taken_key = (flags & EK_DICT_TAKE_KEY) ? const_cast<char *>(key) : nullptr;
    char *taken_value = (flags & EK_DICT_TAKE_VALUE) ? const_cast<char *>(value) : nullptr;
    auto release_taken = [&] {
        ek_free(taken_key);
        ek_free(taken_value);
    };
    if (!dict_ptr || !key) {
        release_taken();
        return EKERROR(EINVAL);
    }

    EKDictionary *dict = *dict_ptr;
    const int32_t found = dict ? find_entry(dict, key, 0, flags) : -1;

    if (found >= 0 && (flags & EK_DICT_KEEP_EXISTING)) {
        release_taken();
        return 0;
    }

    if (!value) {
        // Removal: the found entry (if any) leaves, the last entry takes its slot.
        ek_free(taken_key);
        if (found >= 0) {
            EKDictionaryEntry *entries = dict->entries;
            ek_free(entries[found].key);
            ek_free(entries[found].value);
            entries[found] = entries[--dict->count];
        }
        if (dict && dict->count == 0)
            release_dictionary(dict_ptr);
        return 0;
    }

    char *new_key = taken_key ? taken_key : ek_strdup(key);
    char *new_value = nullptr;
    if (new_key) {
        if (found >= 0 && (flags & EK_DICT_APPEND_VALUE)) {
            new_value = concatenate(dict->entries[found].value, value);
            if (new_value) {
                // The handed-over value now lives on inside the joined string.
                ek_free(taken_value);
                taken_value = nullptr;
            }
        } else {
            new_value = taken_value ? taken_value : ek_strdup(value);
        }
    }
    auto fail = [&] {
        if (new_key != taken_key)
            ek_free(new_key);
        if (new_value != taken_value)
            ek_free(new_value);
        release_taken();
        return EKERROR(ENOMEM);
    };
    if (!new_key || !new_value)
        return fail();

    if (found >= 0) {
        // Replacement: the last entry moves into the found slot and the new
        // entry goes to the end.
        EKDictionaryEntry *entries = dict->entries;
        if (entries[found].key != new_key)
            ek_free(entries[found].key);
        if (entries[found].value != new_value)
            ek_free(entries[found].value);
        entries[found] = entries[dict->count - 1];
        entries[dict->count - 1] = EKDictionaryEntry{new_key, new_value};
        return 0;
    }

    if (!dict) {
        dict = static_cast<EKDictionary *>(ek_mallocz(sizeof(EKDictionary)));
        if (!dict)
            return fail();
        *dict_ptr = dict;
    }
    const uint64_t new_size = (static_cast<uint64_t>(dict->count) + 1) * sizeof(EKDictionaryEntry);
    if (new_size > UINT32_MAX)
        return fail();
    auto *entries = static_cast<EKDictionaryEntry *>(ek_realloc(dict->entries, static_cast<uint32_t>(new_size)));
    if (!entries)
        return fail();
    dict->entries = entries;
    entries[dict->count++] = EKDictionaryEntry{new_key, new_value};
    return 0;
}

}  // namespace

extern "C" {

EK_API EKDictionaryEntry *ek_dict_get(const EKDictionary *dict, const char *key, const EKDictionaryEntry *prev,
                                      int flags)
{
    if (!dict || !key)
        return nullptr;
    const int32_t start = prev ? static_cast<int32_t>(prev - dict->entries) + 1 : 0;
    const int32_t found = find_entry(dict, key, start, flags);
    return found >= 0 ? &dict->entries[found] : nullptr;
}

EK_API int ek_dict_set(EKDictionary **dict_ptr, const char *key, const char *value, int flags)
{
    return dict_set(dict_ptr, key, value, flags);
}

EK_API void ek_dict_free(EKDictionary **dict_ptr)
{
    if (dict_ptr && *dict_ptr)
        release_dictionary(dict_ptr);
}

EK_API void ek_dict_copy(EKDictionary **dst, const EKDictionary *src, int flags)
{
    // The source keeps its strings: the destination always copies them.
    flags &= ~(EK_DICT_TAKE_KEY | EK_DICT_TAKE_VALUE);
    // Indexing (rather than holding entry pointers) stays sound even when src
    // is the destination itself and the insertions reorder it.
    for (int32_t i = 0; src && i < src->count; ++i)
        dict_set(dst, src->entries[i].key, src->entries[i].value, flags);
}

}  // extern "C"
