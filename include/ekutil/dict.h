/**
 * @file
 * Dictionary: a small unsorted key/value store of strings, searched linearly.
 *
 * The user holds a pointer to it: a null pointer is the empty dictionary, the
 * first insertion creates the record and removing the last entry releases it
 * and sets the user's pointer back to null. Entries keep insertion order,
 * except that a replaced or removed entry's slot is taken by the last entry
 * (a replaced key then goes to the end).
 *
 * By default the dictionary stores its own copies of keys and values;
 * EK_DICT_TAKE_KEY and EK_DICT_TAKE_VALUE hand it strings allocated with
 * ek_malloc() instead, which it then owns (and releases even when the
 * insertion fails).
 *
 * Threads: distinct dictionaries may be used from different threads at once;
 * one dictionary used by several threads needs the caller's own exclusion.
 */
#ifndef EKUTIL_DICT_H
#define EKUTIL_DICT_H

#include <stdint.h>
#include "attributes.h"

/** Keys compare byte for byte; without it they compare after toupper(). */
#define EK_DICT_CASE_SENSITIVE 1
/** The searched key may be a prefix of the stored key. */
#define EK_DICT_PREFIX_MATCH   2
/** Store the caller's key pointer itself (the dictionary then owns it). */
#define EK_DICT_TAKE_KEY       4
/** Store the caller's value pointer itself (the dictionary then owns it). */
#define EK_DICT_TAKE_VALUE     8
/** If the key is present, change nothing. */
#define EK_DICT_KEEP_EXISTING  16
/** If the key is present, append the new value to the old one. */
#define EK_DICT_APPEND_VALUE   32

/** One key/value pair. */
typedef struct EKDictionaryEntry {
    char *key;   /**< never null in a stored entry */
    char *value; /**< never null in a stored entry */
} EKDictionaryEntry;

/** Owned by the dictionary functions: read it, never build or change it. */
typedef struct EKDictionary {
    int32_t count;              /**< entries in use */
    EKDictionaryEntry *entries; /**< count entries */
} EKDictionary;

EK_BEGIN_DECLS

/** The first entry after prev (from the start when prev is null) whose key
 * matches key under flags, or null; null for a null dict. Enumerate every
 * entry with key "" and EK_DICT_PREFIX_MATCH. Entry pointers stay valid only
 * until the next ek_dict_set() or ek_dict_free() on the same dictionary. */
EK_API EKDictionaryEntry *ek_dict_get(const EKDictionary *dict, const char *key,
                                      const EKDictionaryEntry *prev, int flags);

/** Inserts, replaces (a null value removes) the first entry matching key under
 * flags. key and value may point into the dictionary itself. Returns 0, or
 * EKERROR(ENOMEM) with the entries unchanged (a record created by this call
 * may stay, empty), or EKERROR(EINVAL) for a null dict_ptr or key. With
 * EK_DICT_APPEND_VALUE an existing value is extended even when the new one is
 * handed over (that string is then released). */
EK_API int ek_dict_set(EKDictionary **dict_ptr, const char *key, const char *value, int flags);

/** Releases everything and sets *dict_ptr to null. */
EK_API void ek_dict_free(EKDictionary **dict_ptr);

/** Sets every entry of src into *dst with flags (which also govern matching in
 * *dst); failures of the single insertions are not reported. The destination
 * always stores copies: EK_DICT_TAKE_KEY and EK_DICT_TAKE_VALUE are ignored
 * here, since src keeps owning its strings. */
EK_API void ek_dict_copy(EKDictionary **dst, const EKDictionary *src, int flags);

EK_END_DECLS

#endif /* EKUTIL_DICT_H */
