// Detection of the ARM feature bits and the feature word of the flags in force.

#include "arm/cpu_features.h"

#include "internal/kernels.h"
#include "platform/cpu.h"
#include "platform/lock.h"

namespace ek {

namespace arm {

uint32_t detect_features(uint64_t hwcap)
{
    constexpr struct {
        uint64_t hwcap;
        uint32_t feature;
    } sources[] = {{hwcap_asimd, asimd}, {hwcap_crc32, crc32}, {hwcap_pmull, pmull},
                   {hwcap_aes, aes},     {hwcap_sha1, sha1},   {hwcap_sha2, sha2}};
    uint32_t features = 0;
    for (const auto &source : sources)
        if (hwcap & source.hwcap)
            features |= source.feature;
    return features;
}

uint32_t feature_word(int cpu_flags, bool forced, uint32_t detected_features)
{
    return forced && cpu_flags == 0 ? 0 : detected_features;
}

}  // namespace arm

namespace {

constinit platform::Once detection;
constinit uint32_t detected_features = 0;

}  // namespace

// The identification instruction is x86's; nothing here sets a public flag.
int native_cpu_flags()
{
    return 0;
}

uint32_t kernel_features(int cpu_flags, bool forced)
{
    detection.call([] { detected_features = arm::detect_features(platform::hardware_capabilities()); });
    return arm::feature_word(cpu_flags, forced, detected_features);
}

}  // namespace ek
