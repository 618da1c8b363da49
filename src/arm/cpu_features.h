// The 64-bit ARM feature word the kernel ladder chooses by. The public flag
// word has no bits for ARM (ek_get_cpu_flags() is 0 here unless forced), so
// these bits are the whole word, taken from the operating system's
// hardware-capability bits; forcing the flags to 0 clears them all.
#pragma once

#include <cstdint>

namespace ek::arm {

constexpr uint32_t asimd = 1u << 0;  // Advanced SIMD (NEON)
constexpr uint32_t crc32 = 1u << 1;  // CRC32B/H/W/X
constexpr uint32_t pmull = 1u << 2;  // 64-bit polynomial multiplication
constexpr uint32_t aes = 1u << 3;
constexpr uint32_t sha1 = 1u << 4;
constexpr uint32_t sha2 = 1u << 5;  // SHA-256

// Linux's AT_HWCAP bits for them (the kernel's uapi asm/hwcap.h).
constexpr uint64_t hwcap_asimd = 1u << 1;
constexpr uint64_t hwcap_aes = 1u << 3;
constexpr uint64_t hwcap_pmull = 1u << 4;
constexpr uint64_t hwcap_sha1 = 1u << 5;
constexpr uint64_t hwcap_sha2 = 1u << 6;
constexpr uint64_t hwcap_crc32 = 1u << 7;

// The feature bits a hardware-capability word reports.
uint32_t detect_features(uint64_t hwcap);

// The feature word for the flags in force on a processor with
// detected_features: all of them, unless the flags are forced to 0.
uint32_t feature_word(int cpu_flags, bool forced, uint32_t detected_features);

}  // namespace ek::arm
