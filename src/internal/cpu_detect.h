// CPU feature detection from the processor's identification registers, kept
// apart from the instructions that read them so any processor can be
// described in a test.
#pragma once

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

// The flags in force: the last forced word, else the detected flags. What
// ek_get_cpu_flags returns, without the exported call.
int cpu_flags();

// The flags in force and how they came, in one word: bit 32 is set once
// they are decided, bit 33 (cpu_flags_forced) once ek_force_cpu_flags has
// set them, the low 32 bits hold them. Where the flag word has no bits for
// the processor (off x86), forcing is what tells its kernels to stand down.
constexpr uint64_t cpu_flags_forced = uint64_t{1} << 33;
uint64_t cpu_flag_state();

// Test hook: the flags go back to the detected ones, as before any force.
void unforce_cpu_flags();

}  // namespace ek
