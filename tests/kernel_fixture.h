// Runs a family's cases once per kernel this machine can execute: on the
// portable code (flags forced to 0), on every rung of the ladder the
// processor reaches (each feature up to it, nothing newer), and on the full
// feature set less any one feature. Settings that select the same kernels
// for the family as an earlier one are left out.
//
//   class CrcKernels : public KernelTest {};
//   TEST_P(CrcKernels, Something) { ... }
//   EK_KERNEL_TEST_SUITE(CrcKernels, [](const ek::KernelTable &k) { return std::string(k.crc32_le.name()); });
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ekutil/cpu.h"
#include "internal/kernels.h"
#include "internal/cpu_detect.h"
#if defined(__x86_64__) || defined(__i386__)
#include "x86/cpu_features.h"
#elif defined(__aarch64__)
#include "arm/cpu_features.h"
#endif

struct KernelSetting {
    std::string name;   // a test-name suffix: letters, digits, '_'
    int flags;          // forced with ek_force_cpu_flags
    uint32_t features;  // passed to ek::limit_kernel_features
};

inline void PrintTo(const KernelSetting &setting, std::ostream *os)
{
    *os << setting.name;
}

inline void apply_kernel_setting(const KernelSetting &setting)
{
    ek_force_cpu_flags(setting.flags);
    ek::limit_kernel_features(setting.features);
}

inline void restore_detected_kernels()
{
    ek::unforce_cpu_flags();
    ek::limit_kernel_features(~0u);
}

// The features of the ladder, oldest first. Each is one public flag or a
// group of the architecture's own feature bits.
struct LadderFeature {
    const char *name;
    uint32_t bits;
};

inline std::vector<LadderFeature> ladder_features()
{
#if defined(__x86_64__) || defined(__i386__)
    namespace x86 = ek::x86;
    return {{"mmx", EK_CPU_FLAG_MMX | EK_CPU_FLAG_MMX_EXT},
            {"sse", EK_CPU_FLAG_SSE},
            {"sse2", EK_CPU_FLAG_SSE2},
            {"sse3", EK_CPU_FLAG_SSE3},
            {"ssse3", EK_CPU_FLAG_SSSE3},
            {"sse41", EK_CPU_FLAG_SSE41},
            {"sse42", EK_CPU_FLAG_SSE42},
            {"pclmul", x86::pclmulqdq},
            {"aes", x86::aes},
            {"sha", x86::sha},
            {"avx", EK_CPU_FLAG_AVX},
            {"avx2", x86::avx2},
            {"bmi2", x86::bmi2},
            {"avx512", x86::avx512f | x86::avx512bw | x86::avx512vl},
            {"vaes", x86::vaes},
            {"vpclmul", x86::vpclmulqdq}};
#elif defined(__aarch64__)
    namespace arm = ek::arm;
    return {{"asimd", arm::asimd}, {"crc32", arm::crc32}, {"pmull", arm::pmull},
            {"aes", arm::aes},     {"sha1", arm::sha1},   {"sha2", arm::sha2}};
#else
    return {};
#endif
}

// A setting that keeps exactly the ladder features in kept: the public ones
// through the forced flag word (other detected flags stay as detected), the
// architecture's own through the feature limit.
inline KernelSetting kernel_setting(const std::string &name, uint32_t kept)
{
    uint32_t ladder = 0;
    for (const LadderFeature &f : ladder_features())
        ladder |= f.bits;
#if defined(__x86_64__) || defined(__i386__)
    const uint32_t detected = static_cast<uint32_t>(ql_get_cpu_flags_x86());
    const uint32_t flags = detected & (kept | ~ladder);
#else
    // The public word names none of this processor's features: any forced
    // word but 0 leaves them to the feature limit.
    const uint32_t flags = ~0u;
#endif
    return {name, static_cast<int>(flags), kept | ~ladder};
}

using KernelFamily = std::string (*)(const ek::KernelTable &);

inline std::vector<KernelSetting> kernel_settings(KernelFamily family)
{
    const uint32_t machine = ek::kernel_features(ql_get_cpu_flags_x86(), false);
    std::vector<KernelSetting> candidates = {{"portable", 0, ~0u}};
    uint32_t prefix = 0, all = 0;
    for (const LadderFeature &f : ladder_features())
        if (machine & f.bits) {
            prefix |= machine & f.bits;
            all = prefix;
            candidates.push_back(kernel_setting(std::string("upto_") + f.name, prefix));
        }
    for (const LadderFeature &f : ladder_features())
        if (machine & f.bits)
            candidates.push_back(kernel_setting(std::string("without_") + f.name, all & ~f.bits));

    std::vector<KernelSetting> settings;
    std::vector<std::string> seen;
    for (const KernelSetting &candidate : candidates) {
        apply_kernel_setting(candidate);
        const std::string chosen = family(ek::kernels());
        bool known = false;
        for (const std::string &s : seen)
            known = known || s == chosen;
        if (!known) {
            seen.push_back(chosen);
            settings.push_back(candidate);
        }
    }
    restore_detected_kernels();
    return settings;
}

class KernelTest : public ::testing::TestWithParam<KernelSetting> {
protected:
    void SetUp() override { apply_kernel_setting(GetParam()); }
    void TearDown() override { restore_detected_kernels(); }
};

#define EK_KERNEL_TEST_SUITE(suite, family)                                                              \
    INSTANTIATE_TEST_SUITE_P(Kernels, suite, ::testing::ValuesIn(kernel_settings(family)),              \
                             [](const ::testing::TestParamInfo<KernelSetting> &info) { return info.param.name; })
