// CPU feature detection from the processor's identification registers, kept
// apart from the instructions that read them so any processor can be
// described in a test.
#pragma once

#include <atomic>
#include <cstdint>

namespace ek {

struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

// What detection needs to ask of a processor.
struct CpuidSource {
    // False when the processor has no identification instruction.
    bool (*available)(const void *self);
    CpuidRegisters (*leaf)(const void *self, uint32_t leaf);
    // Extended control register 0 (XGETBV with ECX 0).
    uint64_t (*xcr0)(const void *self);
    const void *self;
};

// The EK_CPU_FLAG_* word for the processor source describes.
int detect_cpu_flags(const CpuidSource &source);

// The source for the processor this code runs on (src/x86/ only).
CpuidSource native_cpuid_source();
bool native_cpuid_supported();

// The flags of this processor, detected on the first call and kept.
int detected_cpu_flags();

// The flags in force in one word, so that forcing and first detection cannot
// tear them: bit 32 is set once the flags are decided, the low 32 bits hold
// them (any value, -1 included).
constexpr uint64_t cpu_flags_decided = uint64_t{1} << 32;
extern std::atomic<uint64_t> cpu_flag_word;

// Decides the flags on first use: the detected ones, unless a force lands
// first.
int decide_cpu_flags();

// The flags in force: the last forced word, else the detected flags. What
// ek_get_cpu_flags returns, without the exported call; inline, as the kernel
// table reads them on every call.
inline int cpu_flags()
{
    const uint64_t word = cpu_flag_word.load(std::memory_order_relaxed);
    return (word & cpu_flags_decided) ? static_cast<int>(static_cast<uint32_t>(word)) : decide_cpu_flags();
}

}  // namespace ek
