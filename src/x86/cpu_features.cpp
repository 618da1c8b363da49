// Detection of the x86 feature bits and the feature word of the flags in force.

#include "x86/cpu_features.h"

#include "internal/kernels.h"
#include "platform/lock.h"

namespace ek {

namespace x86 {

// Turns CPUID and XCR0 readings into one word of bits for choosing kernels. detect_features reads
// through the function pointers of a CpuidSource, and feature_word cuts its result down to what
// the flags in force allow. kernel_features joins the two: detection runs once and its result is
// kept, while the word is computed anew on each call.
uint32_t detect_features(const CpuidSource &source)
{
    if (!source.available(source.self))
        return 0;
    const uint32_t highest = source.leaf(source.self, 0).eax;
    if (highest < 1)
        return 0;
    uint32_t features = 0;
    const CpuidRegisters leaf1 = source.leaf(source.self, 1);
    if (leaf1.ecx & (1u << 1))
        features |= pclmulqdq;
    if (leaf1.ecx & (1u << 25))
        features |= aes;
    // XGETBV exists only where the operating system has set OSXSAVE.
    const uint64_t xcr0 = (leaf1.ecx & (1u << 27)) ? source.xcr0(source.self) : 0;
    // Bits 1 and 2 of XCR0 cover XMM and YMM state, bits 5 to 7 the AVX-512 state: 0x07 gives
    // ymm_state alone, 0xE7 gives both.
    const bool ymm_state = (xcr0 & 0x6) == 0x6;
    const bool zmm_state = ymm_state && (xcr0 & 0xE0) == 0xE0;
    if (highest < 7)
        return features;
    const CpuidRegisters leaf7 = source.leaf(source.self, 7);
    if (leaf7.ebx & (1u << 29))
        features |= sha;
    // BMI2 works on general registers, so it waits for no vector state here; feature_word still
    // drops it without the AVX flag.
    if (leaf7.ebx & (1u << 8))
        features |= bmi2;
    if (ymm_state) {
        if (leaf7.ebx & (1u << 5))
            features |= avx2;
        if (leaf7.ecx & (1u << 9))
            features |= vaes;
        if (leaf7.ecx & (1u << 10))
            features |= vpclmulqdq;
    }
    if (zmm_state) {
        if (leaf7.ebx & (1u << 16))
            features |= avx512f;
        if (leaf7.ebx & (1u << 30))
            features |= avx512bw;
        if (leaf7.ebx & (1u << 31))
            features |= avx512vl;
    }
    return features;
}

uint32_t feature_word(int cpu_flags, int detected_flags, uint32_t detected_features)
{
    // The slow variants still execute the instructions they replace.
    uint32_t executable = static_cast<uint32_t>(detected_flags);
    if (executable & EK_CPU_FLAG_SSE2_SLOW)
        executable |= EK_CPU_FLAG_SSE2;
    if (executable & EK_CPU_FLAG_SSE3_SLOW)
        executable |= EK_CPU_FLAG_SSE3;
    uint32_t word = static_cast<uint32_t>(cpu_flags) & executable & public_flags;
    uint32_t honoured = 0;
    // With SSE2 set and AVX clear, a detected aes stays in the word while a detected avx2 is
    // masked off.
    if (word & EK_CPU_FLAG_SSE2)
        honoured |= sse2_based;
    if (word & EK_CPU_FLAG_AVX)
        honoured |= avx_based;
    return word | (detected_features & honoured);
}

}  // namespace x86

namespace {

constinit platform::Once detection;
constinit uint32_t detected_features = 0;

}  // namespace

int native_cpu_flags()
{
    return native_cpuid_supported() ? detect_cpu_flags(native_cpuid_source()) : 0;
}

uint32_t kernel_features(int cpu_flags, bool)
{
    detection.call([] {
        // Without CPUID the stored features keep their initial 0.
        if (native_cpuid_supported())
            detected_features = x86::detect_features(native_cpuid_source());
    });
    return x86::feature_word(cpu_flags, detected_cpu_flags(), detected_features);
}

}  // namespace ek
