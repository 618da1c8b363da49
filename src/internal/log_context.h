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

// A class record for a LogContext; name must have static storage.
constexpr EKClass log_context_class(const char *name)
{
    return EKClass{name,
                   ek_default_item_name,
                   nullptr,
                   EKUTIL_VERSION_INT,
                   static_cast<int32_t>(offsetof(LogContext, log_level_offset)),
                   static_cast<int32_t>(offsetof(LogContext, parent)),
                   nullptr,
                   nullptr};
}

}  // namespace ek
