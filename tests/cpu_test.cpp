// CPU feature detection rules on described processors, and on this one.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ekutil/cpu.h"
#include "internal/cpu_detect.h"
#include "internal/kernels.h"
#include "kernel_fixture.h"
#if defined(__x86_64__) || defined(__i386__)
#include "x86/cpu_features.h"
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "arm/cpu_features.h"
#endif

namespace {

// A processor described as plain data, so the detection rules can be tested with chosen CPUID
// answers on any machine. Tests may change the fields after building one, because the callbacks
// read them at the moment detection asks.
struct FakeCpu {
    std::map<uint32_t, ek::CpuidRegisters> leaves;
    // Bits 0 to 2 say that the operating system saves x87, XMM and YMM state, so by default AVX is
    // not held back by this register.
    uint64_t xcr0 = 0x7;
    bool has_cpuid = true;
    // Mutable because the callbacks see the object through a const pointer. Once set it stays set,
    // so a test that checks it needs a fresh object.
    mutable bool xcr0_read = false;

    // The lambdas capture nothing and get the object back through the untyped pointer stored last.
    // The result therefore refers to this FakeCpu, which must outlive every use of it.
    ek::CpuidSource source() const
    {
        return ek::CpuidSource{
            [](const void *self) { return static_cast<const FakeCpu *>(self)->has_cpuid; },
            [](const void *self, uint32_t leaf) {
                const auto &leaves = static_cast<const FakeCpu *>(self)->leaves;
                const auto it = leaves.find(leaf);
                // A leaf that was not described reads as empty registers instead of failing, so a
                // test lists only the leaves it cares about.
                return it == leaves.end() ? ek::CpuidRegisters{} : it->second;
            },
            [](const void *self) {
                const auto *cpu = static_cast<const FakeCpu *>(self);
                cpu->xcr0_read = true;
                return cpu->xcr0;
            },
            this};
    }
};

// Bit positions in EDX of CPUID leaf 1; the two lines below hold those of ECX in the same leaf.
constexpr uint32_t edx_mmx = 1u << 23, edx_sse = 1u << 25, edx_sse2 = 1u << 26;
constexpr uint32_t ecx_sse3 = 1u, ecx_ssse3 = 1u << 9, ecx_sse41 = 1u << 19, ecx_sse42 = 1u << 20;
constexpr uint32_t ecx_osxsave = 1u << 27, ecx_avx = 1u << 28;

// Builds leaves 0 and 1 and their extended counterparts. The vendor string must have at least 12
// characters, since exactly that many are copied without looking for a terminator.
FakeCpu make_cpu(const char *vendor, uint32_t family_model_eax, uint32_t ecx1, uint32_t edx1, uint32_t ext_ecx = 0,
                 uint32_t ext_edx = 0)
{
    FakeCpu cpu;
    // EAX of leaf 0 is the highest basic leaf. With 1 here, leaf 7 counts as absent until a test
    // raises the number.
    ek::CpuidRegisters leaf0{1, 0, 0, 0};
    // CPUID spreads the vendor over EBX, EDX, ECX in that order, not alphabetically:
    // "GenuineIntel" becomes "Genu", "ineI", "ntel".
    std::memcpy(&leaf0.ebx, vendor + 0, 4);
    std::memcpy(&leaf0.edx, vendor + 4, 4);
    std::memcpy(&leaf0.ecx, vendor + 8, 4);
    cpu.leaves[0] = leaf0;
    cpu.leaves[1] = {family_model_eax, 0, ecx1, edx1};
    // The highest extended leaf, which must be at least 0x80000001 for the extended feature bits
    // set below to count.
    cpu.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
    cpu.leaves[0x80000001u] = {0, 0, ext_ecx, ext_edx};
    return cpu;
}

// EAX of leaf 1 for a family below 16 and a model split into its nibbles.
constexpr uint32_t signature(uint32_t family, uint32_t model)
{
    // Model 28 is 0x1C: the low nibble C lands in bits 4-7 and the high nibble 1 in bits 16-19, so
    // family 6 gives 0x106C0.
    return (family << 8) | ((model & 0xF) << 4) | ((model >> 4) << 16);
}

TEST(Cpu, IntelSlowSse2AndSse3Models)
{
    for (uint32_t model : {9u, 13u, 14u}) {
        const FakeCpu cpu = make_cpu("GenuineIntel", signature(6, model), ecx_sse3, edx_mmx | edx_sse | edx_sse2);
        // On these models the slow flags replace SSE2 and SSE3 instead of joining them. MMX_EXT is
        // expected although leaf 1 has no bit of its own for it; it comes with the SSE bit.
        EXPECT_EQ(ek::detect_cpu_flags(cpu.source()), EK_CPU_FLAG_MMX | EK_CPU_FLAG_MMX_EXT | EK_CPU_FLAG_SSE |
                                                          EK_CPU_FLAG_SSE2_SLOW | EK_CPU_FLAG_SSE3_SLOW)
            << model;
    }
    // Same family, but a model outside the slow list, so the ordinary flags appear. Only the SSE2
    // bit is set in EDX, which shows that SSE and MMX are not inferred from it.
    const FakeCpu other = make_cpu("GenuineIntel", signature(6, 15), ecx_sse3, edx_sse2);
    EXPECT_EQ(ek::detect_cpu_flags(other.source()), EK_CPU_FLAG_SSE2 | EK_CPU_FLAG_SSE3);
    const FakeCpu atom = make_cpu("GenuineIntel", signature(6, 28), ecx_ssse3, edx_sse2);
    EXPECT_EQ(ek::detect_cpu_flags(atom.source()), EK_CPU_FLAG_SSE2 | EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_ATOM);
    // Model 28 written with the extended nibble set (bits 16-19).
    EXPECT_EQ(signature(6, 28) & 0xF00F0u, 0x100C0u);
}

TEST(Cpu, AmdSse2WithoutSse4aIsSlow)
{
    // Unlike the Intel case, the slow flag is added and SSE2 stays. Extended EDX bits 31 and 30
    // supply 3DNOW and 3DNOW_EXT.
    const FakeCpu cpu = make_cpu("AuthenticAMD", signature(15, 0), 0, edx_sse2, 0, (1u << 31) | (1u << 30));
    EXPECT_EQ(ek::detect_cpu_flags(cpu.source()),
              EK_CPU_FLAG_SSE2 | EK_CPU_FLAG_SSE2_SLOW | EK_CPU_FLAG_3DNOW | EK_CPU_FLAG_3DNOW_EXT);
    // Extended ECX bit 6 reports SSE4a, and it alone removes the slow mark from an otherwise equal
    // SSE2 processor.
    const FakeCpu with_sse4a = make_cpu("AuthenticAMD", signature(15, 0), 0, edx_sse2, 1u << 6);
    EXPECT_EQ(ek::detect_cpu_flags(with_sse4a.source()), EK_CPU_FLAG_SSE2);
    // Extended EDX bits 23 and 22 give MMX and MMX_EXT on their own.
    const FakeCpu ext_mmx = make_cpu("AuthenticAMD", signature(15, 0), 0, 0, 0, (1u << 23) | (1u << 22));
    EXPECT_EQ(ek::detect_cpu_flags(ext_mmx.source()), EK_CPU_FLAG_MMX | EK_CPU_FLAG_MMX_EXT);
}

TEST(Cpu, AvxNeedsTheOperatingSystemsYmmState)
{
    // Extended ECX bits 11 and 16 report XOP and FMA4, which use YMM registers and so depend on
    // the same state as AVX.
    const uint32_t ext_ecx = (1u << 11) | (1u << 16);
    FakeCpu cpu = make_cpu("AuthenticAMD", signature(21, 1), ecx_osxsave | ecx_avx | ecx_sse41 | ecx_sse42, 0,
                           ext_ecx | (1u << 6));
    EXPECT_EQ(ek::detect_cpu_flags(cpu.source()),
              EK_CPU_FLAG_AVX | EK_CPU_FLAG_XOP | EK_CPU_FLAG_FMA4 | EK_CPU_FLAG_SSE41 | EK_CPU_FLAG_SSE42);
    cpu.xcr0 = 0x3;  // YMM state not enabled
    // 0x3 leaves bit 2 clear, so AVX, XOP and FMA4 vanish together, while the SSE4 flags, which
    // need only XMM, remain.
    EXPECT_EQ(ek::detect_cpu_flags(cpu.source()), EK_CPU_FLAG_SSE41 | EK_CPU_FLAG_SSE42);
    // XCR0 keeps its default with YMM enabled, so the zero result can come only from the missing
    // OSXSAVE bit.
    FakeCpu no_osxsave = make_cpu("AuthenticAMD", signature(21, 1), ecx_avx, 0, ext_ecx);
    EXPECT_EQ(ek::detect_cpu_flags(no_osxsave.source()), 0);
}

TEST(Cpu, NoIdentificationInstructionGivesZero)
{
    // The leaves describe a capable processor on purpose: the zero must come from has_cpuid and
    // not from empty data.
    FakeCpu cpu = make_cpu("GenuineIntel", signature(6, 14), ecx_sse3, edx_sse2);
    cpu.has_cpuid = false;
    EXPECT_EQ(ek::detect_cpu_flags(cpu.source()), 0);
}

TEST(Cpu, ThisProcessorAgreesWithTheCompiler)
{
    const int flags = ql_get_cpu_flags_x86();
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // A slow flag can stand in place of the plain one, as on the Intel models above, and the
    // compiler's builtin knows no such distinction. Comparing SSE2 and SSE3 would then fail on a
    // correct result.
    const int slow = flags & (EK_CPU_FLAG_SSE2_SLOW | EK_CPU_FLAG_SSE3_SLOW);
    if (!slow) {
        // The double negation reduces both sides to 0 or 1, since one side is the flag's own bit
        // and the other is just some nonzero number.
        EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSE2), !!__builtin_cpu_supports("sse2"));
        EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSE3), !!__builtin_cpu_supports("sse3"));
    }
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSE), !!__builtin_cpu_supports("sse"));
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSSE3), !!__builtin_cpu_supports("ssse3"));
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSE41), !!__builtin_cpu_supports("sse4.1"));
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_SSE42), !!__builtin_cpu_supports("sse4.2"));
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_AVX), !!__builtin_cpu_supports("avx"));
    EXPECT_EQ(!!(flags & EK_CPU_FLAG_MMX), !!__builtin_cpu_supports("mmx"));
#else
    EXPECT_EQ(flags, 0);
#endif
    const int bits = EK_CPU_FLAG_MMX | EK_CPU_FLAG_MMX_EXT | EK_CPU_FLAG_3DNOW | EK_CPU_FLAG_SSE | EK_CPU_FLAG_SSE2 |
                     EK_CPU_FLAG_3DNOW_EXT | EK_CPU_FLAG_SSE3 | EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_SSE41 |
                     EK_CPU_FLAG_SSE42 | EK_CPU_FLAG_XOP | EK_CPU_FLAG_FMA4 | EK_CPU_FLAG_AVX | EK_CPU_FLAG_ATOM |
                     EK_CPU_FLAG_SSE3_SLOW | EK_CPU_FLAG_SSE2_SLOW;
    // Catches stray bits outside the public flags, such as internal feature bits leaking into the
    // public word.
    EXPECT_EQ(flags & ~bits, 0);
}

TEST(Cpu, CacheAndForcing)
{
    // Must come before the forcing below, because afterwards the getter returns the forced word
    // and no longer the detected one.
    EXPECT_EQ(ek_get_cpu_flags(), ql_get_cpu_flags_x86());
    ek_force_cpu_flags(0);
    EXPECT_EQ(ek_get_cpu_flags(), 0);
    // Both 0 and -1 must come back unchanged, so neither may be mistaken for a marker meaning that
    // detection has not run yet.
    ek_force_cpu_flags(-1);
    EXPECT_EQ(ek_get_cpu_flags(), -1);
    ek_force_cpu_flags(EK_CPU_FLAG_SSE2);
    EXPECT_EQ(ek_get_cpu_flags(), EK_CPU_FLAG_SSE2);
}

// ---------------------------------------------------------------- kernel table

std::string kernel_names(const ek::KernelTable &table)
{
    // Flattens a table into "family=name " pairs in the order for_each visits them, so whole
    // tables compare as one string. Each pair ends in a space, the last one included.
    std::string names;
    table.for_each([&](const char *family, const auto &entry) {
        names += std::string(family) + "=" + entry.name() + " ";
    });
    return names;
}

// Every entry of a fresh table is the portable code.
const std::string all_portable = kernel_names(ek::KernelTable{});

TEST(Kernels, ForcedFlagsTakeEffectOnTheNextCall)
{
    // The forced flags outlive a single test, and CacheAndForcing ends with SSE2 forced, so the
    // detected names must be taken only after a restore.
    restore_detected_kernels();
    const std::string detected = kernel_names(ek::kernels());
    ek_force_cpu_flags(0);
    EXPECT_EQ(kernel_names(ek::kernels()), all_portable);
#if defined(__x86_64__) || defined(__i386__)
    // The feature bits of the architecture ride on public flags: with none of
    // those, nothing beyond the portable code is chosen.
    ek_force_cpu_flags(EK_CPU_FLAG_AVX | EK_CPU_FLAG_3DNOW | EK_CPU_FLAG_ATOM);
    EXPECT_EQ(kernel_names(ek::kernels()), all_portable);
#else
    // No public flag stands for this processor's features: only 0 turns its
    // kernels off, even when 0 is also the detected word.
    ek_force_cpu_flags(EK_CPU_FLAG_SSE2);
    EXPECT_EQ(kernel_names(ek::kernels()), detected);
    restore_detected_kernels();
    // Forces the very word that detection gives. The kernels still go portable, so the library has
    // to remember that a word was forced, not just its value.
    ek_force_cpu_flags(ek_get_cpu_flags());
    EXPECT_EQ(kernel_names(ek::kernels()), all_portable);
#endif
    // Forcing every flag chooses no kernel this processor cannot run.
    ek_force_cpu_flags(-1);
    // The forced word was narrower before, so this also shows that the choice is made afresh each
    // time and not only ever reduced.
    EXPECT_EQ(kernel_names(ek::kernels()), detected);
    // The limit holds although every flag is still forced on. The restore that follows has to lift
    // both the limit and the forced word.
    ek::limit_kernel_features(0);
    EXPECT_EQ(kernel_names(ek::kernels()), all_portable);
    restore_detected_kernels();
    EXPECT_EQ(kernel_names(ek::kernels()), detected);
}

#if defined(__x86_64__) || defined(__i386__)

TEST(Kernels, ThisProcessorsInstructionsAreUsed)
{
    restore_detected_kernels();
    __builtin_cpu_init();
    const ek::KernelTable &table = ek::kernels();
    // Only the difference from "portable" is checked, because a processor with wider instructions
    // may get a differently named kernel.
    EXPECT_EQ(std::string(table.adler32.name()) != "portable", !!__builtin_cpu_supports("ssse3"));
    EXPECT_EQ(std::string(table.crc.name()) != "portable",
              __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
    EXPECT_EQ(std::string(table.aes.name()) != "portable", !!__builtin_cpu_supports("aes"));
}

constexpr uint32_t leaf7_ebx_avx2 = 1u << 5, leaf7_ebx_bmi2 = 1u << 8, leaf7_ebx_avx512f = 1u << 16,
                   leaf7_ebx_sha = 1u << 29, leaf7_ebx_avx512bw = 1u << 30, leaf7_ebx_avx512vl = 1u << 31;
constexpr uint32_t leaf7_ecx_vaes = 1u << 9, leaf7_ecx_vpclmulqdq = 1u << 10;
constexpr uint32_t ecx_pclmulqdq = 1u << 1, ecx_aes = 1u << 25;

// Reports every feature the x86 kernels ask about, so that only the given XCR0 decides which of
// them survive.
FakeCpu modern_cpu(uint64_t xcr0)
{
    const uint32_t ecx1 =
        ecx_sse3 | ecx_ssse3 | ecx_sse41 | ecx_sse42 | ecx_pclmulqdq | ecx_aes | ecx_osxsave | ecx_avx;
    FakeCpu cpu = make_cpu("AuthenticAMD", signature(15, 1), ecx1, edx_mmx | edx_sse | edx_sse2);
    // Raises the highest basic leaf from the 1 set by make_cpu; otherwise the leaf 7 stored next
    // would be ignored.
    cpu.leaves[0].eax = 7;
    cpu.leaves[7] = {0,
                     leaf7_ebx_avx2 | leaf7_ebx_bmi2 | leaf7_ebx_avx512f | leaf7_ebx_sha | leaf7_ebx_avx512bw |
                         leaf7_ebx_avx512vl,
                     leaf7_ecx_vaes | leaf7_ecx_vpclmulqdq, 0};
    cpu.xcr0 = xcr0;
    return cpu;
}

TEST(Kernels, FeatureBitsNeedTheRegisterStateTheOperatingSystemSaves)
{
    namespace x86 = ek::x86;
    // SHA and BMI2 are reported in leaf 7 beside AVX2 but need no YMM state, so they belong to the
    // group that survives with XMM alone.
    constexpr uint32_t sse_level = x86::pclmulqdq | x86::aes | x86::sha | x86::bmi2;
    constexpr uint32_t avx_level = x86::avx2 | x86::vaes | x86::vpclmulqdq;
    constexpr uint32_t avx512 = x86::avx512f | x86::avx512bw | x86::avx512vl;
    // 0xE7 sets bits 0-2 for x87, XMM and YMM and bits 5-7 for the three AVX-512 components. 0x67
    // drops bit 7, which is enough to lose all the AVX-512 features but none of the AVX ones.
    struct Case {
        uint64_t xcr0;
        uint32_t features;
    } cases[] = {
        {0xE7, sse_level | avx_level | avx512},
        {0x67, sse_level | avx_level},  // one of the three AVX-512 state components missing
        {0x07, sse_level | avx_level},
        {0x03, sse_level},  // XMM without YMM
    };
    for (const Case &c : cases)
        EXPECT_EQ(x86::detect_features(modern_cpu(c.xcr0).source()), c.features) << std::hex << c.xcr0;

    // Without OSXSAVE the register is not read at all: XGETBV would fault.
    FakeCpu no_osxsave = modern_cpu(0xE7);
    // The AVX bit and a full XCR0 stay in place, so everything beyond the SSE level has to be
    // refused because of OSXSAVE alone.
    no_osxsave.leaves[1].ecx &= ~ecx_osxsave;
    EXPECT_EQ(x86::detect_features(no_osxsave.source()), sse_level);
    EXPECT_FALSE(no_osxsave.xcr0_read);

    // Leaf 7 is read only where leaf 0 says it exists.
    FakeCpu old_leaves = modern_cpu(0xE7);
    // Leaf 7 is still stored and would answer if asked. SHA, BMI2 and the AVX2 group disappear
    // with it, while PCLMULQDQ and AES remain because they come from leaf 1.
    old_leaves.leaves[0].eax = 6;
    EXPECT_EQ(x86::detect_features(old_leaves.source()), x86::pclmulqdq | x86::aes);
    old_leaves.has_cpuid = false;
    EXPECT_EQ(x86::detect_features(old_leaves.source()), 0u);
}

TEST(Kernels, FeatureWordKeepsOnlyWhatTheProcessorRunsAndTheFlagsAllow)
{
    namespace x86 = ek::x86;
    const int detected = EK_CPU_FLAG_SSE2 | EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_AVX;
    const uint32_t features = x86::pclmulqdq | x86::avx2;
    // The word is the forced flags cut down to the detected ones, plus each feature whose carrying
    // flag survives. SSE2 carries pclmulqdq and AVX carries avx2, so SSSE3 with SSE41 gives SSSE3
    // alone: SSE41 was not detected and neither carrier is present.
    struct Case {
        int forced;
        uint32_t word;
    } cases[] = {
        {detected, static_cast<uint32_t>(detected) | features},
        {0, 0},
        {-1, static_cast<uint32_t>(detected) | features},  // never more than detected
        {EK_CPU_FLAG_SSE2, EK_CPU_FLAG_SSE2 | x86::pclmulqdq},
        {EK_CPU_FLAG_AVX, EK_CPU_FLAG_AVX | x86::avx2},
        {EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_SSE41, EK_CPU_FLAG_SSSE3},
        {static_cast<int>(x86::pclmulqdq | x86::avx2), 0},  // feature bits cannot be forced on
    };
    for (const Case &c : cases)
        EXPECT_EQ(x86::feature_word(c.forced, detected, features), c.word) << std::hex << c.forced;

    // The slow variants still run the instructions they stand for.
    const int slow = EK_CPU_FLAG_SSE2_SLOW | EK_CPU_FLAG_SSE3_SLOW;
    // Only the slow flags are passed as detected, yet the word gains plain SSE2 and SSE3, so
    // kernels that test for those still get chosen.
    EXPECT_EQ(x86::feature_word(-1, slow, x86::aes),
              static_cast<uint32_t>(slow) | EK_CPU_FLAG_SSE2 | EK_CPU_FLAG_SSE3 | x86::aes);
}

#endif

#if defined(__aarch64__)

TEST(Kernels, ThisProcessorsInstructionsAreUsed)
{
    restore_detected_kernels();
    // No public flag describes an ARM processor, so the detected word is 0 even when the kernels
    // below are in use.
    EXPECT_EQ(ek_get_cpu_flags(), 0);
    const unsigned long hwcap = getauxval(AT_HWCAP);
    // Every expectation below includes this, since without Advanced SIMD no accelerated kernel is
    // chosen, whatever else is reported.
    const bool simd = hwcap & HWCAP_ASIMD;
    const auto used = [](const char *kernel) { return std::string(kernel) != "portable"; };
    const ek::KernelTable &table = ek::kernels();
    EXPECT_EQ(used(table.adler32.name()), simd);
    EXPECT_EQ(used(table.base64_encode.name()), simd);
    EXPECT_EQ(used(table.base64_decode.name()), simd);
    EXPECT_EQ(used(table.crc.name()), simd && (hwcap & HWCAP_PMULL));
    EXPECT_EQ(used(table.aes.name()), simd && (hwcap & HWCAP_AES));
    EXPECT_EQ(used(table.sha1.name()), simd && (hwcap & HWCAP_SHA1));
    EXPECT_EQ(used(table.sha256.name()), simd && (hwcap & HWCAP_SHA2));
}

// Each extension selects its own kernels, and only with Advanced SIMD; the
// CRC entry needs PMULL for the tables the CRC32 instructions do not serve.
TEST(Kernels, ArmLadderFollowsTheFeatureWord)
{
    namespace arm = ek::arm;
    // The first row has every extension except asimd and gets nothing. In the CRC entry crc32
    // alone changes nothing, pmull selects "pmull", and both together select "pmull_crc32".
    const struct {
        uint32_t features;
        const char *kernels;
    } cases[] = {
        {arm::crc32 | arm::pmull | arm::aes | arm::sha1 | arm::sha2, ""},
        {arm::asimd,
         "crc=portable adler32=neon sha1=portable sha256=portable aes=portable base64_encode=neon base64_decode=neon "
         "rc4=portable "},
        {arm::asimd | arm::crc32,
         "crc=portable adler32=neon sha1=portable sha256=portable aes=portable base64_encode=neon base64_decode=neon "
         "rc4=portable "},
        {arm::asimd | arm::pmull,
         "crc=pmull adler32=neon sha1=portable sha256=portable aes=portable base64_encode=neon base64_decode=neon "
         "rc4=portable "},
        {arm::asimd | arm::crc32 | arm::pmull | arm::aes | arm::sha1 | arm::sha2,
         "crc=pmull_crc32 adler32=neon sha1=armv8_sha1 sha256=armv8_sha2 aes=armv8_aes base64_encode=neon "
         "base64_decode=neon rc4=portable "},
        {arm::asimd | arm::sha2,
         "crc=portable adler32=neon sha1=portable sha256=armv8_sha2 aes=portable base64_encode=neon "
         "base64_decode=neon rc4=portable "},
    };
    for (const auto &c : cases) {
        // A new table for each row keeps choices from an earlier row out of the comparison, and
        // the table the library itself uses is not touched.
        ek::KernelTable table;
        ek::fill_kernel_table(table, c.features);
        EXPECT_EQ(kernel_names(table), *c.kernels ? c.kernels : all_portable) << std::hex << c.features;
    }
}

TEST(Kernels, ArmFeaturesComeFromTheHardwareCapabilities)
{
    namespace arm = ek::arm;
    // Plain translation of capability bits: crc32 is kept here even without asimd, because that
    // dependency is applied when the table is filled. The last row shows that unknown bits are
    // dropped.
    const struct {
        uint64_t hwcap;
        uint32_t features;
    } cases[] = {
        {0, 0},
        {HWCAP_FP, 0},
        {HWCAP_ASIMD, arm::asimd},
        {HWCAP_CRC32, arm::crc32},
        {HWCAP_PMULL | HWCAP_AES, arm::pmull | arm::aes},
        {HWCAP_SHA1 | HWCAP_SHA2, arm::sha1 | arm::sha2},
        {~uint64_t{0}, arm::asimd | arm::crc32 | arm::pmull | arm::aes | arm::sha1 | arm::sha2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(arm::detect_features(c.hwcap), c.features) << std::hex << c.hwcap;

    const uint32_t detected = arm::crc32 | arm::aes;
    // The second argument tells a forced word from a detected one. A 0 that was not forced keeps
    // all features, a forced 0 clears them, and any other forced word tried here leaves them as
    // detected.
    EXPECT_EQ(arm::feature_word(0, false, detected), detected);
    EXPECT_EQ(arm::feature_word(0, true, detected), 0u);
    EXPECT_EQ(arm::feature_word(-1, true, detected), detected);
    EXPECT_EQ(arm::feature_word(EK_CPU_FLAG_SSE2, true, detected), detected);
}

#endif

}  // namespace
