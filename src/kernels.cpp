// The kernel table in force: rebuilt by the architecture's ladder when the
// CPU flags change, read without a lock otherwise.

#include "internal/kernels.h"

#include "internal/cpu_detect.h"
#include "platform/lock.h"

namespace ek {

namespace kernel_table_detail {

constinit KernelTable table;
constinit std::atomic<uint64_t> built_for{stale};

}  // namespace kernel_table_detail

using kernel_table_detail::built_for;
using kernel_table_detail::table;

namespace {

constinit std::atomic<uint32_t> feature_limit{~0u};

// Serialises rebuilds; readers never take it.
constinit platform::Lock rebuild_lock;

}  // namespace

const KernelTable &kernel_table_detail::rebuild()
{
    platform::LockGuard guard(rebuild_lock);
    // The flags are read again under the lock, so the last rebuild to run
    // is the one for the flags in force when it ran.
    const uint64_t state = cpu_flag_state();
    if (built_for.load(std::memory_order_relaxed) != state) {
        table.for_each([](const char *, auto &entry) { entry.reset(); });
        const int flags = static_cast<int>(static_cast<uint32_t>(state));
        const uint32_t features = kernel_features(flags, state & cpu_flags_forced);
        fill_kernel_table(table, features & feature_limit.load(std::memory_order_relaxed));
        built_for.store(state, std::memory_order_release);
    }
    return table;
}

void report_kernels(void (*report)(const char *family, const char *kernel, void *opaque), void *opaque)
{
    kernels().for_each([&](const char *family, const auto &entry) { report(family, entry.name(), opaque); });
}

void limit_kernel_features(uint32_t mask)
{
    platform::LockGuard guard(rebuild_lock);
    feature_limit.store(mask, std::memory_order_relaxed);
    built_for.store(kernel_table_detail::stale, std::memory_order_relaxed);
}

}  // namespace ek
