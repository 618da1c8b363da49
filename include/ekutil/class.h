/**
 * @file
 * Class descriptors.
 *
 * A class context is any structure whose first member points to an EKClass.
 * The class tells the logger how to name an instance and where the instance
 * keeps a log-level adjustment and a parent context, and tells the option
 * system where its option table is and how to reach child objects.
 */
#ifndef EKUTIL_CLASS_H
#define EKUTIL_CLASS_H

#include <stdint.h>
#include "attributes.h"

struct EKOption;

/** A class descriptor: how the logger names an instance and where the
 * option system finds its options and children. */
typedef struct EKClass {
    /** The class name, such as "Eval". */
    const char *name;
    /** The name an instance shows in log prefixes; usually ek_default_item_name. */
    const char *(*item_name)(void *ctx);
    /** The option table, ended by an entry with a null name; null for none. */
    const struct EKOption *options;
    /** The library version the class was built against (EK_VERSION_INT). */
    int32_t version;
    /** Byte offset of an int32_t log-level adjustment inside the context, 0 for
     * none. Honoured only when version > 0x320F01. */
    int32_t log_level_field;
    /** Byte offset of a pointer to a parent class context, 0 for none. */
    int32_t parent_field;
    /** Enumerates child objects that carry options: prev null to start,
     * returns null at the end. Null when the class has no children. */
    void *(*next_child)(void *obj, void *prev);
    /** Enumerates every class a child may have, without an instance. */
    const struct EKClass *(*next_child_class)(const struct EKClass *prev);
} EKClass;

/** The first version whose classes have a valid log_level_field. */
#define EK_CLASS_LOG_LEVEL_FIELD_MIN_VERSION 0x320F02

EK_BEGIN_DECLS

/** The class name of ctx, whose class pointer must not be null. */
EK_API const char *ek_default_item_name(void *ctx);

EK_END_DECLS

#endif /* EKUTIL_CLASS_H */
