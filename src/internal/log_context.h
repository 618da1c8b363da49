// A short-lived class context for functions that log on behalf of a caller:
// messages carry the caller's context as parent prefix and are shifted by the
// caller's level adjustment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ekutil/class.h"
#include "ekutil/version.h"

namespace ek {

struct LogContext {
    const EKClass *cls;
    int32_t log_level_offset;
    void *parent;
};

// A class record of this library for contexts that only log: no options, no
// children, the level and parent fields at the given offsets; name must have
// static storage.
constexpr EKClass logging_class(const char *name, size_t level_field, size_t parent_field)
{
    return EKClass{name,
                   ek_default_item_name,
                   nullptr,
                   EKUTIL_VERSION_INT,
                   static_cast<int32_t>(level_field),
                   static_cast<int32_t>(parent_field),
                   nullptr,
                   nullptr};
}

// A class record for a LogContext.
constexpr EKClass log_context_class(const char *name)
{
    return logging_class(name, offsetof(LogContext, log_level_offset), offsetof(LogContext, parent));
}

}  // namespace ek
