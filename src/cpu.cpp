// CPU feature flags: detection rules and the process-wide cache.

#include "ekutil/cpu.h"

#include <atomic>
#include <cstring>

#include "internal/cpu_detect.h"
#include "internal/kernels.h"
#include "platform/lock.h"

namespace ek {

// Reads the processor only through source, so the same rules can run on any set of register
// values. Later steps depend on flags set by earlier ones, so their order matters.
int detect_cpu_flags(const CpuidSource &source)
{
    if (!source.available(source.self))
        return 0;

    int flags = 0;
    const CpuidRegisters leaf0 = source.leaf(source.self, 0);
    char vendor[13];
    // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX.
    std::memcpy(vendor + 0, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    vendor[12] = '\0';
    uint32_t family = 0, model = 0;

    // EAX of leaf 0 is the highest basic leaf; without leaf 1, family and model stay 0.
    if (leaf0.eax >= 1) {
        const CpuidRegisters leaf1 = source.leaf(source.self, 1);
        // The extended family is added to the base one, and the extended model becomes the high
        // nibble of model. An EAX of 0x000106C2 gives family 6 and model 0x1C, which is 28.
        family = ((leaf1.eax >> 8) & 0xF) + ((leaf1.eax >> 20) & 0xFF);
        model = ((leaf1.eax >> 4) & 0xF) + ((leaf1.eax >> 12) & 0xF0);
        if (leaf1.edx & (1u << 23))
            flags |= EK_CPU_FLAG_MMX;
        if (leaf1.edx & (1u << 25))
            flags |= EK_CPU_FLAG_MMX_EXT | EK_CPU_FLAG_SSE;
        if (leaf1.edx & (1u << 26))
            flags |= EK_CPU_FLAG_SSE2;
        if (leaf1.ecx & 1u)
            flags |= EK_CPU_FLAG_SSE3;
        if (leaf1.ecx & (1u << 9))
            flags |= EK_CPU_FLAG_SSSE3;
        if (leaf1.ecx & (1u << 19))
            flags |= EK_CPU_FLAG_SSE41;
        if (leaf1.ecx & (1u << 20))
            flags |= EK_CPU_FLAG_SSE42;
        // OSXSAVE has to be seen before xcr0 is read, because the XGETBV instruction faults where
        // the system has not enabled it.
        constexpr uint32_t osxsave_and_avx = (1u << 27) | (1u << 28);
        if ((leaf1.ecx & osxsave_and_avx) == osxsave_and_avx) {
            // The operating system must save the XMM and YMM state.
            if ((source.xcr0(source.self) & 0x6) == 0x6)
                flags |= EK_CPU_FLAG_AVX;
        }
    }

    const CpuidRegisters extended0 = source.leaf(source.self, 0x80000000u);
    if (extended0.eax > 0x80000000u) {
        const CpuidRegisters extended1 = source.leaf(source.self, 0x80000001u);
        if (extended1.edx & (1u << 31))
            flags |= EK_CPU_FLAG_3DNOW;
        if (extended1.edx & (1u << 30))
            flags |= EK_CPU_FLAG_3DNOW_EXT;
        if (extended1.edx & (1u << 23))
            flags |= EK_CPU_FLAG_MMX;
        if (extended1.edx & (1u << 22))
            flags |= EK_CPU_FLAG_MMX_EXT;
        // On this vendor the slow flag is added beside SSE2, when extended ECX bit 6 is clear.
        if (!std::strcmp(vendor, "AuthenticAMD") && (flags & EK_CPU_FLAG_SSE2) && !(extended1.ecx & (1u << 6)))
            flags |= EK_CPU_FLAG_SSE2_SLOW;
        // XOP and FMA4 work on the same YMM state as AVX, so they count only once AVX has passed
        // the operating system check.
        if (flags & EK_CPU_FLAG_AVX) {
            if (extended1.ecx & (1u << 11))
                flags |= EK_CPU_FLAG_XOP;
            if (extended1.ecx & (1u << 16))
                flags |= EK_CPU_FLAG_FMA4;
        }
    }

    if (!std::strcmp(vendor, "GenuineIntel") && family == 6) {
        if (model == 9 || model == 13 || model == 14) {
            // Here the slow flag replaces the normal one. The XOR can swap them because SSE2 is
            // known to be set and the slow flag clear, as the step that sets it needs another
            // vendor.
            if (flags & EK_CPU_FLAG_SSE2)
                flags ^= EK_CPU_FLAG_SSE2_SLOW | EK_CPU_FLAG_SSE2;
            if (flags & EK_CPU_FLAG_SSE3)
                flags ^= EK_CPU_FLAG_SSE3_SLOW | EK_CPU_FLAG_SSE3;
        }
        if (model == 28)
            flags |= EK_CPU_FLAG_ATOM;
    }
    return flags;
}

namespace {

constinit platform::Once detection;
constinit int detected = 0;

// The flag cache in one word (cpu_flag_state), so that forcing and first
// detection cannot tear it: bit 32 is set once the flags are decided, the
// low 32 bits hold them (any value, -1 included).
constexpr uint64_t decided = uint64_t{1} << 32;
constinit std::atomic<uint64_t> flag_cache{0};

}  // namespace

// Runs native detection once per process and ignores forced flags, so the detected value remains
// available while a force is in effect.
int detected_cpu_flags()
{
    detection.call([] { detected = native_cpu_flags(); });
    return detected;
}

// Returns the whole word, marker bits included, detecting first if nothing is decided yet. Relaxed
// ordering is enough because the word carries all the state itself.
uint64_t cpu_flag_state()
{
    uint64_t word = flag_cache.load(std::memory_order_relaxed);
    if (!(word & decided)) {
        // A force that lands while detection runs wins over the detected flags.
        const uint64_t detected_word = decided | static_cast<uint32_t>(detected_cpu_flags());
        // On failure the exchange loads the stored value into word, so the flags that got there
        // first are returned.
        if (flag_cache.compare_exchange_strong(word, detected_word, std::memory_order_relaxed))
            word = detected_word;
    }
    return word;
}

int cpu_flags()
{
    return static_cast<int>(static_cast<uint32_t>(cpu_flag_state()));
}

// Back to undecided: the next query installs the detected flags again without repeating the
// detection.
void unforce_cpu_flags()
{
    flag_cache.store(0, std::memory_order_relaxed);
}

}  // namespace ek

extern "C" {

// Bypasses both the cache and any forced value.
EK_API int ql_get_cpu_flags_x86(void)
{
    return ek::native_cpu_flags();
}

EK_API int ek_get_cpu_flags(void)
{
    return ek::cpu_flags();
}

EK_API void ek_force_cpu_flags(int flags)
{
    // The cast to 32 bits stops a negative value from sign-extending over the marker bits: -1
    // fills only the low half.
    ek::flag_cache.store(ek::decided | ek::cpu_flags_forced | static_cast<uint32_t>(flags), std::memory_order_relaxed);
}

}  // extern "C"
