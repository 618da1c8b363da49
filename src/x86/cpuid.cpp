// Reading the identification registers of the processor this code runs on.

#include "internal/cpu_detect.h"

#include <cpuid.h>

namespace ek {

namespace {

bool identification_available(const void *)
{
#if defined(__i386__)
    // The ID flag (bit 21 of EFLAGS) can be toggled only where CPUID exists:
    // flip it, read the flags back, and restore them.
    uint32_t original, toggled;
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl"
        : "=&r"(original), "=&r"(toggled)
        :
        : "cc");
    return ((original ^ toggled) & 0x200000u) != 0;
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
