// Option lookup, iteration, child enumeration and release of owned fields.
#include <cstring>

#include "ekutil/mem.h"
#include "ekutil/opt.h"
#include "internal/opt.h"

namespace ek::opt {
namespace {

// The first entry of obj's table; a class without a table has an empty one,
// which the end entry stands for here, so callers need one test only.
const EKOption *table_of(void *obj)
{
    const EKClass *cls = class_of(obj);
    return cls ? cls->options : nullptr;
}

// Null counts as the end as well, because table_of() gives null both without a class and without a
// table.
bool is_end(const EKOption *o) { return o == nullptr || o->name == nullptr; }

bool is_const(const EKOption *o) { return type_code(o) == EK_OPT_TYPE_CONST; }

// A null prev starts the walk. Otherwise prev must be an entry of obj's own table, since the step
// is plain pointer arithmetic. Null comes back at the end, and passing that null in again restarts
// from the first entry.
const EKOption *next_entry(void *obj, const EKOption *prev)
{
    const EKOption *o = prev ? prev + 1 : table_of(obj);
    return is_end(o) ? nullptr : o;
}

// Without a group only fields match, and with one only constants of that group, so a field and a
// constant may share a name. Every bit of required_flags must be set; 0 accepts any entry.
bool entry_matches(const EKOption *o, const char *name, const char *group, int required_flags)
{
    if (std::strcmp(o->name, name) != 0 || (o->flags & required_flags) != required_flags)
        return false;
    if (!group)
        return !is_const(o);
    return is_const(o) && o->group && std::strcmp(o->group, group) == 0;
}

// Searches depth first, children before obj's own table, so a child's option hides one of the same
// name in its parent.
const EKOption *find(void *obj, const char *name, const char *group, int required_flags,
                     int search_flags, void **found_in)
{
    if (!obj || !name)
        return nullptr;
    const EKClass *cls = class_of(obj);
    if (cls && (search_flags & EK_OPT_SEARCH_CHILDREN)) {
        // Here obj only leads to a class, so child classes are walked instead of child objects,
        // and the address of a local class pointer serves as obj for the recursion.
        if (search_flags & EK_OPT_SEARCH_CLASS_ONLY) {
            for (const EKClass *child = ek_opt_child_class_next(cls, nullptr); child;
                 child = ek_opt_child_class_next(cls, child)) {
                const EKClass *holder = child;
                if (const EKOption *o =
                        find(&holder, name, group, required_flags, search_flags, nullptr)) {
                    // A class has no object to report.
                    if (found_in)
                        *found_in = nullptr;
                    return o;
                }
            }
        } else {
            for (void *child = ek_opt_child_next(obj, nullptr); child;
                 child = ek_opt_child_next(obj, child)) {
                if (const EKOption *o =
                        find(child, name, group, required_flags, search_flags, found_in))
                    return o;
            }
        }
    }
    for (const EKOption *o = next_entry(obj, nullptr); o; o = next_entry(obj, o)) {
        if (entry_matches(o, name, group, required_flags)) {
            // Written only on a match; after a failed search the caller's variable keeps its old
            // content.
            if (found_in)
                *found_in = (search_flags & EK_OPT_SEARCH_CLASS_ONLY) ? nullptr : obj;
            return o;
        }
    }
    return nullptr;
}

}  // namespace

const EKOption *find_field(void *obj, const char *name, int search_flags, void **holder)
{
    void *found_in = nullptr;
    const EKOption *o = find(obj, name, nullptr, 0, search_flags, &found_in);
    // A class-only search leaves found_in null and so fails here: without an object there is no
    // field to access. *holder is set only on success.
    if (!o || !found_in || o->offset <= 0)
        return nullptr;
    *holder = found_in;
    return o;
}

}  // namespace ek::opt

using namespace ek::opt;

extern "C" {

const EKOption *ek_opt_next(void *obj, const EKOption *prev) { return next_entry(obj, prev); }

const EKOption *ek_next_option(void *obj, const EKOption *prev) { return next_entry(obj, prev); }

const EKOption *ek_opt_find2(void *obj, const char *name, const char *group, int required_flags,
                             int search_flags, void **found_in)
{
    return find(obj, name, group, required_flags, search_flags, found_in);
}

const EKOption *ek_opt_find(void *obj, const char *name, const char *group, int required_flags,
                            int search_flags)
{
    return find(obj, name, group, required_flags, search_flags, nullptr);
}

// Unlike find(), this compares the masked flags for equality and may return constants when group
// is null. With mask 3 and flags 1, an entry flagged 5 matches (5 & 3 is 1) but one flagged 3 does
// not.
const EKOption *ek_find_opt(void *obj, const char *name, const char *group, int mask, int flags)
{
    if (!obj || !name)
        return nullptr;
    for (const EKOption *o = next_entry(obj, nullptr); o; o = next_entry(obj, o)) {
        if (std::strcmp(o->name, name) != 0 || (o->flags & mask) != flags)
            continue;
        if (group && (!o->group || std::strcmp(o->group, group) != 0))
            continue;
        return o;
    }
    return nullptr;
}

void *ek_opt_child_next(void *obj, void *prev)
{
    const EKClass *cls = class_of(obj);
    return cls && cls->next_child ? cls->next_child(obj, prev) : nullptr;
}

const EKClass *ek_opt_child_class_next(const EKClass *parent, const EKClass *prev)
{
    // The callback receives only prev; parent merely selects which callback runs.
    return parent && parent->next_child_class ? parent->next_child_class(prev) : nullptr;
}

void *ek_opt_ptr(const EKClass *cls, void *obj, const char *name)
{
    if (!obj)
        return nullptr;
    const EKClass *holder = cls;
    // Without the children flag only cls's own table is searched, so the offset found belongs to
    // the layout of obj itself.
    const EKOption *o = find(&holder, name, nullptr, 0, EK_OPT_SEARCH_CLASS_ONLY, nullptr);
    return o ? static_cast<unsigned char *>(obj) + o->offset : nullptr;
}

void ek_opt_free(void *obj)
{
    for (const EKOption *o = next_entry(obj, nullptr); o; o = next_entry(obj, o)) {
        const int code = type_code(o);
        // Both types begin with the owned pointer, so one release serves both. A binary field's
        // count is not reset, and child objects are not visited.
        if ((code == EK_OPT_TYPE_STRING || code == EK_OPT_TYPE_BINARY) && o->offset > 0)
            ek_freep(field_at(obj, o));
    }
}

}  // extern "C"
