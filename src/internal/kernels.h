// The table of processor-specific kernels. Each family reads its entry on
// every call (or when a message starts) and runs the portable loop where the
// entry is null. The table is filled by the architecture's ladder
// (src/x86/kernels.cpp, src/arm/kernels.cpp, or src/portable/kernels.cpp
// where there is none) from one feature word, and rebuilt only when the CPU
// flags in force change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "internal/cpu_detect.h"

namespace ek {

struct CrcFolding;

// The CRC of a table this library fills, by carry-less multiplication, over
// length >= crc_kernel_minimum bytes: folding holds the constants of the
// table's polynomial and bit order (internal/crc_folding.h); crc and the
// result are running values as ek_crc takes them.
using CrcKernel = uint32_t (*)(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length);
constexpr size_t crc_kernel_minimum = 4;

// Adler-32 over length >= adler32_kernel_minimum bytes (halves of adler may
// be unreduced); returns the reduced value. Below that the portable loop is
// as fast.
using Adler32Kernel = uint32_t (*)(uint32_t adler, const uint8_t *buffer, size_t length);
constexpr size_t adler32_kernel_minimum = 16;

// The compression of count consecutive 64-byte blocks (count >= 1) into the
// chaining words.
using ShaKernel = void (*)(uint32_t *state, const uint8_t *blocks, size_t count);

// ECB or CBC (iv non-null) over count blocks with rounds + 1 contiguous
// 16-byte round keys applied from index rounds down to 0, in the form for
// the direction decrypt selects. Same contract as ek_aes_crypt.
using AesKernel = void (*)(const uint8_t *round_keys, int rounds, uint8_t *dst, const uint8_t *src, int count,
                           uint8_t *iv, bool decrypt);

// Base64 encoding of whole groups: encodes a prefix of the length bytes at
// in (length a multiple of 3), as many whole units of the kernel as there
// are, into 4/3 as many characters at out; returns the bytes encoded, a
// multiple of 3. Reads nothing beyond the length bytes and writes only the
// characters of the bytes it encodes.
using Base64EncodeKernel = size_t (*)(char *out, const uint8_t *in, size_t length);

// Base64 decoding of whole groups of alphabet characters: decodes a prefix
// of the length characters at in into 3/4 as many bytes at out, stopping
// before the first unit of the kernel that holds any other byte, that is not
// all there, or whose bytes would not fit in room; returns the characters
// decoded, a multiple of 4. Reads nothing beyond the length characters and
// writes nothing beyond room.
using Base64DecodeKernel = size_t (*)(uint8_t *out, size_t room, const char *in, size_t length);

// The key schedule of a key of key_bits 128, 192 or 256: key_bits / 32 + 7
// contiguous 16-byte round keys, stored exactly as the portable code stores
// them for the direction decrypt selects.
using AesKeyKernel = void (*)(uint8_t *round_keys, const uint8_t *key, int key_bits, bool decrypt);

// The AES kernels of one instruction set.
struct AesKernels {
    AesKeyKernel expand_key;
    AesKernel crypt;
};

// RC4 over count >= 1 bytes of the permutation state, i the index of the
// next step and j not yet advanced by S[i] (as rc4::step takes them), both
// updated: the keystream XORed with src into dst, or the keystream alone
// when src is null. Results as the portable loop's.
using Rc4Kernel = void (*)(uint8_t *state, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count);

// One entry: the kernel in use, null where the portable code serves, and its
// name for diagnostics. A rebuild rewrites entries while other threads may
// read them, so each is atomic; a reader that meets a rebuild gets the old or
// the new kernel, and either gives the same results.
template <typename Kernel>
class KernelEntry {
public:
    Kernel get() const { return kernel_.load(std::memory_order_relaxed); }
    const char *name() const { return name_.load(std::memory_order_relaxed); }
    void set(Kernel kernel, const char *name)
    {
        kernel_.store(kernel, std::memory_order_relaxed);
        name_.store(name, std::memory_order_relaxed);
    }
    void reset() { set(nullptr, "portable"); }

private:
    std::atomic<Kernel> kernel_{nullptr};
    std::atomic<const char *> name_{"portable"};
};

struct KernelTable {
    KernelEntry<CrcKernel> crc;
    KernelEntry<Adler32Kernel> adler32;
    KernelEntry<ShaKernel> sha1;
    KernelEntry<ShaKernel> sha256;
    KernelEntry<const AesKernels *> aes;
    KernelEntry<Base64EncodeKernel> base64_encode;
    KernelEntry<Base64DecodeKernel> base64_decode;
    KernelEntry<Rc4Kernel> rc4;

    template <typename Visit>
    void for_each(Visit &&visit) { visit_all(*this, visit); }
    template <typename Visit>
    void for_each(Visit &&visit) const { visit_all(*this, visit); }

private:
    // Every entry with the name it is reported by; a new entry joins here.
    template <typename Table, typename Visit>
    static void visit_all(Table &t, Visit &visit)
    {
        visit("crc", t.crc);
        visit("adler32", t.adler32);
        visit("sha1", t.sha1);
        visit("sha256", t.sha256);
        visit("aes", t.aes);
        visit("base64_encode", t.base64_encode);
        visit("base64_decode", t.base64_decode);
        visit("rc4", t.rc4);
    }
};

namespace kernel_table_detail {

extern KernelTable table;
// The flag word (cpu_flag_word) the table was last built for; stale, which
// no flag word equals, forces a rebuild. Released after the entries are
// written, so a reader that sees its flags here also sees their entries (or
// those of a later rebuild).
constexpr uint64_t stale = ~uint64_t{0};
extern std::atomic<uint64_t> built_for;

// Rebuilds the table for the flags in force, under a lock, and returns it.
const KernelTable &rebuild();

}  // namespace kernel_table_detail

// The table if it is built for the CPU flags in force, else null: two loads
// and a comparison, so every call of a family may ask.
inline const KernelTable *built_kernels()
{
    if (kernel_table_detail::built_for.load(std::memory_order_acquire) !=
        cpu_flag_word.load(std::memory_order_relaxed))
        return nullptr;
    return &kernel_table_detail::table;
}

// The table for the CPU flags in force now, rebuilt first if they changed.
inline const KernelTable &kernels()
{
    if (const KernelTable *table = built_kernels())
        return *table;
    return kernel_table_detail::rebuild();
}

// Calls report(family, kernel) for every entry of the table in force.
void report_kernels(void (*report)(const char *family, const char *kernel, void *opaque), void *opaque);

// Test hook: the feature word is ANDed with mask from the next call on, so a
// test can run kernels that the public flag word cannot tell apart (an AVX2
// kernel on a processor that also has AVX-512). ~0u restores the default.
void limit_kernel_features(uint32_t mask);

// ---- provided by the architecture (src/x86/, src/arm/ or src/portable/)

// The flags the identification instruction reports, uncached; 0 where there
// is none.
int native_cpu_flags();

// The feature word for the CPU flags in force (forced: set by
// ek_force_cpu_flags rather than detected): the public flags limited to what
// this processor can execute, plus the architecture's own bits, each only
// where the public flag it builds on is set (x86), or unless the flags are
// forced to 0 (where the public word has no bits for the processor).
uint32_t kernel_features(int cpu_flags, bool forced);

// The ladder: sets the entries that feature word selects. Runs on a table
// whose entries are all portable.
void fill_kernel_table(KernelTable &table, uint32_t features);

// ---- data the portable code shares with kernels

// The four SHA-1 constants, one for each stage of twenty steps, and the 64
// SHA-256 round constants.
const uint32_t *sha1_round_constants();
const uint32_t *sha256_round_constants();

}  // namespace ek
