// The kernel table in force: rebuilt by the architecture's ladder when the
// CPU flags change, read without a lock otherwise.

#include "internal/kernels.h"

#include "internal/cpu_detect.h"
#include "platform/lock.h"

namespace ek {

namespace {

constinit KernelTable table;

// The flag state (cpu_flag_state) the table was last built for, never 0; 0
// forces a rebuild. Released after the entries are written, so a reader
// that sees its flags here also sees their entries (or those of a later
// rebuild).
constinit std::atomic<uint64_t> built_for{0};

constinit std::atomic<uint32_t> feature_limit{~0u};

// Serialises rebuilds; readers never take it.
constinit platform::Lock rebuild_lock;

void rebuild()
{
    platform::LockGuard guard(rebuild_lock);
    // The flags are read again under the lock, so the last rebuild to run
    // is the one for the flags in force when it ran.
    const uint64_t state = cpu_flag_state();
    if (built_for.load(std::memory_order_relaxed) == state)
        return;
    table.for_each([](const char *, auto &entry) { entry.reset(); });
    const int flags = static_cast<int>(static_cast<uint32_t>(state));
    const uint32_t features = kernel_features(flags, state & cpu_flags_forced);
    fill_kernel_table(table, features & feature_limit.load(std::memory_order_relaxed));
    built_for.store(state, std::memory_order_release);
}

}  // namespace

const KernelTable &kernels()
{
    if (built_for.load(std::memory_order_acquire) != cpu_flag_state())
        rebuild();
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
    built_for.store(0, std::memory_order_relaxed);
}

}  // namespace ek
