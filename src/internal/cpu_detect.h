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

// The source for the processor this code runs on (x86 only).
CpuidSource native_cpuid_source();
bool native_cpuid_supported();

enum class CpuidRegister { eax, ebx, ecx, edx };

// Whether bit of register in the given standard leaf is set on this
// processor; false when the processor has no such leaf. For the internal
// probes of instruction sets that the public flag word has no bit for.
bool native_cpuid_bit(uint32_t leaf, CpuidRegister reg, unsigned bit);

}  // namespace ek
