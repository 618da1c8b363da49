// The x86 feature word the kernel ladder chooses by: the public flags
// (EK_CPU_FLAG_*) plus bits for instruction sets the public word has no
// place for. Each of these bits is honoured only while the public flag it
// builds on is set, so a forced flag word rules them out too.
#pragma once

#include <cstdint>

#include "ekutil/cpu.h"
#include "internal/cpu_detect.h"

namespace ek::x86 {

// Built on SSE2.
constexpr uint32_t pclmulqdq = 1u << 16;
constexpr uint32_t aes = 1u << 17;
constexpr uint32_t sha = 1u << 18;
// Built on AVX.
constexpr uint32_t avx2 = 1u << 19;
constexpr uint32_t bmi2 = 1u << 20;
constexpr uint32_t vaes = 1u << 21;
constexpr uint32_t vpclmulqdq = 1u << 22;
constexpr uint32_t avx512f = 1u << 23;
constexpr uint32_t avx512bw = 1u << 24;
constexpr uint32_t avx512vl = 1u << 25;

constexpr uint32_t sse2_based = pclmulqdq | aes | sha;
constexpr uint32_t avx_based = avx2 | bmi2 | vaes | vpclmulqdq | avx512f | avx512bw | avx512vl;

constexpr uint32_t public_flags =
    EK_CPU_FLAG_MMX | EK_CPU_FLAG_MMX_EXT | EK_CPU_FLAG_3DNOW | EK_CPU_FLAG_SSE | EK_CPU_FLAG_SSE2 |
    EK_CPU_FLAG_3DNOW_EXT | EK_CPU_FLAG_SSE3 | EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_SSE41 | EK_CPU_FLAG_SSE42 |
    EK_CPU_FLAG_XOP | EK_CPU_FLAG_FMA4 | EK_CPU_FLAG_AVX | EK_CPU_FLAG_ATOM | EK_CPU_FLAG_SSE3_SLOW |
    EK_CPU_FLAG_SSE2_SLOW;
static_assert(((sse2_based | avx_based) & public_flags) == 0, "the feature bits must not overlap the public flags");

// The feature bits of the processor source describes, each only where the
// operating system saves the registers it needs (YMM state for AVX2 and the
// 256-bit forms, ZMM and mask state for AVX-512).
uint32_t detect_features(const CpuidSource &source);

// The feature word for the flags in force on a processor whose detection
// gave detected_flags and detected_features: public flags the processor
// lacks are dropped, so forcing a flag word can only take kernels away.
uint32_t feature_word(int cpu_flags, int detected_flags, uint32_t detected_features);

}  // namespace ek::x86
