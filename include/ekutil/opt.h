/**
 * @file
 * Options: configure any class context by name.
 *
 * The class of a class context may carry an option table: an array of
 * EKOption ended by an entry whose name is null. Each entry describes one
 * field of the structure (its name, byte offset, type, default and bounds),
 * or, with type EK_OPT_TYPE_CONST, a named value that the options of its
 * group accept as text. The functions here find, set, read, default, parse
 * and list fields through that table without knowing the structure.
 *
 * Every function takes the structure as obj, a class context whose class
 * pointer is not null. A class whose options pointer is null has an empty
 * table. An entry whose offset is 0 or negative has no field: the setters,
 * getters and ek_opt_free() treat it as absent (offset 0 holds the class
 * pointer).
 *
 * Errors: EKERROR_OPTION_NOT_FOUND when no option of that name exists
 * (constants are not options), EKERROR(ERANGE) for a value outside the
 * option's bounds, EKERROR(EINVAL) for text that cannot be read or a value
 * of the wrong kind, EKERROR(ENOMEM) when memory runs out. Messages go to
 * ek_log() at EK_LOG_ERROR with the caller's obj as the context. A null
 * name, or a null obj where a lookup allows it, finds no option.
 *
 * Threads: the tables are only read, and distinct structures may be configured
 * concurrently; one structure needs the caller's own exclusion.
 */
#ifndef EKUTIL_OPT_H
#define EKUTIL_OPT_H

#include <stdint.h>
#include "attributes.h"
#include "class.h"
#include "dict.h"
#include "rational.h"

/** The type of an option's field; listings show the label in the comment.
 * Fixed to int in C++, so any value a C caller stores in a table is valid. */
#ifdef __cplusplus
typedef enum EKOptionType : int {
#else
typedef enum EKOptionType {
#endif
    EK_OPT_TYPE_FLAGS = 0,    /**< "<flags>": 32-bit bit set, read back unsigned */
    EK_OPT_TYPE_INT = 1,      /**< "<int>": int32_t */
    EK_OPT_TYPE_INT64 = 2,    /**< "<int64>": int64_t */
    EK_OPT_TYPE_DOUBLE = 3,   /**< "<double>": double */
    EK_OPT_TYPE_FLOAT = 4,    /**< "<float>": float */
    EK_OPT_TYPE_STRING = 5,   /**< "<string>": char *, ek_malloc'ed, owned by the structure, or null */
    EK_OPT_TYPE_RATIONAL = 6, /**< "<rational>": EKRational */
    EK_OPT_TYPE_BINARY = 7,   /**< "<binary>": uint8_t * (ek_malloc'ed, owned, or null)
                               * immediately followed by an int32_t byte count */
    EK_OPT_TYPE_CONST = 128   /**< no field: a named value of the group `group` */
} EKOptionType;

/** @name Option flags
 * What an option applies to. The listing shows them as the letters E, D, V,
 * A, S; other bits are carried and compared only.
 * @{
 */
#define EK_OPT_FLAG_ENCODING 1  /**< E: applies to encoding */
#define EK_OPT_FLAG_DECODING 2  /**< D: applies to decoding */
#define EK_OPT_FLAG_AUDIO    8  /**< A: applies to audio */
#define EK_OPT_FLAG_VIDEO    16 /**< V: applies to video */
#define EK_OPT_FLAG_SUBTITLE 32 /**< S: applies to subtitles */
/** @} */

/** @name Search flags
 * @{
 */
/** Searches the children first (child objects through the class's
 * next_child, or child classes with EK_OPT_SEARCH_CLASS_ONLY). */
#define EK_OPT_SEARCH_CHILDREN   1
/** obj is the address of a variable holding a class pointer, not a real
 * structure: no object is reported and nothing can be set or read. */
#define EK_OPT_SEARCH_CLASS_ONLY 2
/** @} */

/** One entry of an option table. */
typedef struct EKOption {
    /** The name; null in the entry that ends the table. */
    const char *name;
    /** One-line help text for listings, or null. */
    const char *help;
    /** Byte offset of the field inside the structure; > 0 for every option
     * with a field. Not used by constants. */
    int offset;
    /** The type of the field, or EK_OPT_TYPE_CONST. */
    EKOptionType type;
    /** text for string options, number for every other type; for a constant
     * entry, number is the constant's value. */
    union {
        double number;    /**< the default of a numeric option, or a constant's value */
        const char *text; /**< the default of a string option, or null */
    } default_value EK_ALIGN_64;
    /** The smallest numeric value accepted. */
    double min EK_ALIGN_64;
    /** The largest numeric value accepted. */
    double max EK_ALIGN_64;
    /** Bit set of EK_OPT_FLAG_* values. */
    int flags;
    /** For an option: the group of constants its values may name, or null.
     * For a constant: the group it belongs to (never null). */
    const char *group;
} EKOption;

EK_BEGIN_DECLS

/** @name Lookup and iteration
 * @{
 */

/** The first option of obj's class when prev is null, else the entry after
 * prev; null at the end of the table. */
EK_API const EKOption *ek_opt_next(void *obj, const EKOption *prev);
/** Older name of ek_opt_next(). */
EK_API const EKOption *ek_next_option(void *obj, const EKOption *prev);

/** Finds the option called name. With group null only options match (never
 * constants); with a group only constants of that group match. Every bit of
 * required_flags must be set in the entry's flags. With
 * EK_OPT_SEARCH_CHILDREN the children are searched first, so a child's
 * option hides the parent's. When found_in is not null and an entry
 * matches, *found_in receives the object whose table matched, a child's when
 * the match came from a child (null with EK_OPT_SEARCH_CLASS_ONLY); when
 * nothing matches it is left alone. Null obj or name: null. */
EK_API const EKOption *ek_opt_find2(void *obj, const char *name, const char *group,
                                    int required_flags, int search_flags, void **found_in);
/** ek_opt_find2() with found_in null. */
EK_API const EKOption *ek_opt_find(void *obj, const char *name, const char *group,
                                   int required_flags, int search_flags);
/** Older lookup in the class's own table: the first entry called name whose
 * group equals group when one is given and whose (flags & mask) == flags.
 * Options and constants are not told apart. Null obj or name: null. */
EK_API const EKOption *ek_find_opt(void *obj, const char *name, const char *group, int mask,
                                   int flags);

/** next_child(obj, prev) of obj's class, or null when it has none. */
EK_API void *ek_opt_child_next(void *obj, void *prev);
/** parent->next_child_class(prev), or null when parent has none. */
EK_API const EKClass *ek_opt_child_class_next(const EKClass *parent, const EKClass *prev);

/** The address of the field of option name (cls's own table, constants
 * excluded) inside obj, a structure of class cls; null when there is none
 * or obj is null. */
EK_API void *ek_opt_ptr(const EKClass *cls, void *obj, const char *name);

/** Releases every string and binary field of obj's own table with ek_freep();
 * binary byte counts are left as they were. */
EK_API void ek_opt_free(void *obj);

/** @} */

/** @name Setting values
 * A number is checked against [min, max] and stored by the field's type:
 * - flags, int: rounded to the nearest integer (halves to even) and stored
 *   as the low 32 bits; int64: the same rounding, stored whole. Rounding
 *   saturates at the signed 64-bit range and a NaN value (which passes the
 *   bounds check; only ek_opt_set_double() can pass one) stores 0. The
 *   integer of ek_opt_set_int() is multiplied in modulo 2^64.
 * - double: the value; float: the value rounded to float (overflow gives an
 *   infinity).
 * - rational: a whole number within the signed 32-bit range is stored over
 *   the given denominator unreduced ({30000, 1001} stays as it is); any
 *   other value, including a whole number beyond that range, is stored as
 *   ek_d2q(value, 16777216); NaN gives {0, 0}.
 * - string, binary: EKERROR(EINVAL).
 *
 * Value texts (ek_opt_set(), the evaluation functions) are cut into tokens
 * at every '+' and '-'. Each token is a named constant of the option's
 * group, a keyword ("default", "max", "min", "none" = 0, "all" = -1) or an
 * expression with the constants PI, E and QP2LAMBDA (118). For flags, "+x"
 * sets and "-x" clears the bits of x in the current value ("a+b", "+a",
 * "-c"); for other types later tokens add to or subtract from the running
 * value ("10+5"). Each intermediate value is checked and stored. So
 * "1e-3" or "2*(1+2)" are not one expression: the pieces are read apart.
 * @{
 */

/** Sets option name from text. For a string option the text is copied (null
 * clears the field; when the copy cannot be made the old value stays and
 * EKERROR(ENOMEM) is returned); a binary option reads hexadecimal digit pairs (an odd
 * length or another character fails with EKERROR(EINVAL) and leaves the
 * field null with count 0); the other types parse the value text. */
EK_API int ek_opt_set(void *obj, const char *name, const char *val, int search_flags);
/** Sets option name to the integer val by the rules above. Returns 0 or an
 * error. */
EK_API int ek_opt_set_int(void *obj, const char *name, int64_t val, int search_flags);
/** Sets option name to val by the rules above. Returns 0 or an error. */
EK_API int ek_opt_set_double(void *obj, const char *name, double val, int search_flags);
/** Sets option name to val.num / val.den by the rules above; a rational
 * field receives val unreduced. Returns 0 or an error. */
EK_API int ek_opt_set_q(void *obj, const char *name, EKRational val, int search_flags);

/** Older setter: ek_opt_set_int() on the object's own table only; the
 * option set, or null on any failure. */
EK_API const EKOption *ek_set_int(void *obj, const char *name, int64_t n);
/** Older setter: ek_opt_set_double() on the object's own table only; the
 * option set, or null on any failure. */
EK_API const EKOption *ek_set_double(void *obj, const char *name, double n);
/** Older setter: ek_opt_set_q() on the object's own table only; the option
 * set, or null on any failure. */
EK_API const EKOption *ek_set_q(void *obj, const char *name, EKRational n);
/** Stores the option into *o_out (when o_out is not null), then returns
 * ek_opt_set(obj, name, val, 0). alloc is ignored: strings are copied. */
EK_API int ek_set_string3(void *obj, const char *name, const char *val, int alloc,
                          const EKOption **o_out);

/** Applies every pair of *dict_ptr with ek_opt_set(). On success *dict_ptr is
 * replaced by a dictionary holding exactly the pairs that named no option
 * (null when none). When a pair fails otherwise, "Error setting option %s to
 * value %s.\n" is logged, the walk stops, *dict_ptr then holds the unknown
 * pairs met before it, and that error is returned. If the unknown pairs
 * cannot be kept for lack of memory, *dict_ptr is left as it was (pairs
 * already applied stay applied) and EKERROR(ENOMEM) is returned. */
EK_API int ek_opt_set_dict(void *obj, EKDictionary **dict_ptr);

/** @} */

/** @name Reading values
 * Numeric getters return 0, -1 (a plain value, not an error code) when no
 * option is found, or EKERROR(EINVAL) for string and binary fields and for
 * a null out_val.
 * Conversions to integers truncate toward zero, saturate at the signed
 * 64-bit range and give 0 for NaN.
 * @{
 */

/** *out_val receives a new text (release with ek_free()): "0x%08X" for
 * flags, "%d" for int, PRId64 for int64, "%f" for double and float,
 * "%d/%d" for rational, the stored string (or "") for string, two uppercase
 * hexadecimal digits per byte for binary. EKERROR_OPTION_NOT_FOUND when
 * there is no such option, EKERROR(EINVAL) when a number needs more than
 * 127 characters or out_val is null, EKERROR(ENOMEM) when the text cannot be
 * allocated. */
EK_API int ek_opt_get(void *obj, const char *name, int search_flags, char **out_val);
/** *out_val receives the value of option name, truncated toward zero. */
EK_API int ek_opt_get_int(void *obj, const char *name, int search_flags, int64_t *out_val);
/** *out_val receives the value of option name. */
EK_API int ek_opt_get_double(void *obj, const char *name, int search_flags, double *out_val);
/** *out_val receives the value of option name as a rational. An integer field whose value fits a signed 32-bit integer comes back as
 * {value, 1} and a rational field exactly as stored (unreduced); any other
 * value as ek_d2q(value, 16777216). */
EK_API int ek_opt_get_q(void *obj, const char *name, int search_flags, EKRational *out_val);

/** The bits of constant flag_name (of field_name's group) that are set in
 * field field_name; 0 when none or on any failure. */
EK_API int ek_opt_flag_is_set(void *obj, const char *field_name, const char *flag_name);

/** Older getter (own table only): the value as ek_opt_get_int() reads it,
 * or -1 on any failure. The option is stored into *o_out when o_out is not
 * null. */
EK_API int64_t ek_get_int(void *obj, const char *name, const EKOption **o_out);
/** Older getter (own table only): the value as ek_opt_get_double() reads
 * it, or NaN on any failure; *o_out as for ek_get_int(). */
EK_API double ek_get_double(void *obj, const char *name, const EKOption **o_out);
/** Older getter (own table only): the value as ek_opt_get_q() reads it, or
 * {0, 0} on any failure; *o_out as for ek_get_int(). */
EK_API EKRational ek_get_q(void *obj, const char *name, const EKOption **o_out);
/** Older text getter, children searched first. A string option returns the
 * stored pointer itself (buf untouched, may be null). Other types need buf
 * and buf_len > 0: a binary value is written as hexadecimal into buf when it
 * fits whole (else null), numbers are formatted into buf and cut to buf_len
 * bytes including the terminator. Null on any failure. */
EK_API const char *ek_get_string(void *obj, const char *name, const EKOption **o_out, char *buf,
                                 int buf_len);

/** @} */

/** @name Evaluating values
 * Interpret val as option o would, into the caller's variable instead of the
 * structure. Each accepts one type (flags, int, int64, float, double,
 * rational) and returns EKERROR(EINVAL) for a null o or another type.
 * Constants are looked up in obj, messages are logged on obj, the bounds of
 * o apply, and the variable's current content is the starting value for
 * '+' and '-': initialise it, normally with the field's value.
 * @{
 */
/** val as flags option o would read it, into *flags_out. */
EK_API int ek_opt_eval_flags(void *obj, const EKOption *o, const char *val, int *flags_out);
/** val as int option o would read it, into *int_out. */
EK_API int ek_opt_eval_int(void *obj, const EKOption *o, const char *val, int *int_out);
/** val as int64 option o would read it, into *int64_out. */
EK_API int ek_opt_eval_int64(void *obj, const EKOption *o, const char *val, int64_t *int64_out);
/** val as float option o would read it, into *float_out. */
EK_API int ek_opt_eval_float(void *obj, const EKOption *o, const char *val, float *float_out);
/** val as double option o would read it, into *double_out. */
EK_API int ek_opt_eval_double(void *obj, const EKOption *o, const char *val, double *double_out);
/** val as rational option o would read it, into *q_out. */
EK_API int ek_opt_eval_q(void *obj, const EKOption *o, const char *val, EKRational *q_out);
/** @} */

/** @name Defaults, option strings and listing
 * @{
 */

/** ek_opt_set_defaults2(obj, 0, 0). */
EK_API void ek_opt_set_defaults(void *obj);
/** Stores the default of every entry of obj's own table whose
 * (flags & mask) == flags. Flags and int defaults are truncated toward zero
 * and wrapped to 32 bits, int64 defaults truncated (an int64 default too
 * large to be exact logs "loss of precision in default of %s\n" at
 * EK_LOG_DEBUG), rational defaults go through ek_d2q(d, 2147483647),
 * string defaults are copied; binary fields are left alone. A default that
 * the setter refuses leaves the field as it was. */
EK_API void ek_opt_set_defaults2(void *obj, int mask, int flags);

/** Applies "key=value" pairs: keys are read up to a character of key_val_sep,
 * values up to a character of pairs_sep, both with ek_get_token() (quotes
 * and backslash escapes honoured). Returns the number of pairs applied (0
 * for a null or empty opts), or the first error: EKERROR(EINVAL) for an
 * empty key or a missing separator, EKERROR_OPTION_NOT_FOUND for an unknown
 * key (after "Key '%s' not found.\n"), the setter's error for a refused
 * value, EKERROR(ENOMEM). Pairs applied before a failure stay applied.
 * opts may be the value of a string field that its own pairs replace. */
EK_API int ek_set_options_string(void *obj, const char *opts, const char *key_val_sep,
                                 const char *pairs_sep);

/** Lists the options of obj's class (obj may also be the address of a
 * variable holding a class pointer) through ek_log() at EK_LOG_INFO on
 * log_ctx: a heading "%s EKOptions:\n" with the class name, then one line
 * per option and per constant of its group whose flags share a bit with
 * req_flags and none with rej_flags. Returns 0, or -1 when obj is null. */
EK_API int ek_opt_show2(void *obj, void *log_ctx, int req_flags, int rej_flags);

/** @} */

EK_END_DECLS

#endif /* EKUTIL_OPT_H */
