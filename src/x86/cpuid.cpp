// Reading the identification registers of the processor this code runs on.

#include "internal/cpu_detect.h"

#include <cpuid.h>

namespace ek {

namespace {

bool identification_available(const void *)
{
#if defined(__i386__)
    // The ID flag (bit 21 of EFLAGS) can be toggled only where CPUID exists.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return true;  // every x86-64 processor has CPUID
#endif
}

CpuidRegisters read_leaf(const void *, uint32_t leaf)
{
    CpuidRegisters r{};
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t read_xcr0(const void *)
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t{high} << 32) | low;
}

}  // namespace

bool native_cpuid_supported()
{
    return identification_available(nullptr);
}

CpuidSource native_cpuid_source()
{
    return CpuidSource{identification_available, read_leaf, read_xcr0, nullptr};
}

}  // namespace ek
