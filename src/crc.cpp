// Table-driven CRCs of widths 8 to 32 and the five predefined tables.

#include "ekutil/crc.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

#include "internal/byte_order.h"
#include "internal/crc_folding.h"
#include "internal/kernels.h"

namespace {

constexpr int plain_size = 257 * 4;
constexpr int extended_size = 1024 * 4;

struct CrcDescriptor {
    uint8_t le;
    uint8_t bits;
    uint32_t poly;
};

constexpr CrcDescriptor predefined[EK_CRC_ID_COUNT] = {
    {0, 8, 0x07},
    {0, 16, 0x8005},
    {0, 16, 0x1021},
    {0, 32, 0x04C11DB7},
    {1, 32, 0xEDB88320},
};

constexpr bool valid_arguments(int bits, uint32_t poly, int ctx_size)
{
    if (static_cast<unsigned>(bits) - 8u > 24u)
        return false;
    if ((static_cast<uint64_t>(poly) >> bits) != 0)
        return false;
    return ctx_size == plain_size || ctx_size == extended_size;
}

// Entry i of the byte table, with the polynomial as the update uses it: for
// an MSB-first CRC shifted into the top bits of the 32-bit register. The
// MSB-first register holds the CRC in its top bits; storing its entries
// byte-reversed lets the reflected update loop serve it as well.
constexpr uint32_t table_entry(bool le, uint32_t poly32, uint32_t i)
{
    uint32_t c;
    if (le) {
        c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1) ? poly32 : 0);
        return c;
    }
    c = i << 24;
    for (int k = 0; k < 8; ++k)
        c = (c << 1) ^ ((c & 0x80000000u) ? poly32 : 0);
    return __builtin_bswap32(c);
}

constexpr uint32_t poly32_of(int le, int bits, uint32_t poly)
{
    return le ? poly : poly << (32 - bits);
}

// Element 256 ends up 1 in the plain form and 0 in the extended form (it is
// then element 0 of sub-table 1, and element 0 of every byte table is 0): the
// update loop tells the forms apart by it. Arguments are already valid.
constexpr void fill_table(EKCRC *table, int le, int bits, uint32_t poly, int ctx_size)
{
    const uint32_t poly32 = poly32_of(le, bits, poly);
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = table_entry(le, poly32, i);
    table[256] = 1;
    if (ctx_size == extended_size) {
        for (int i = 0; i < 256; ++i)
            for (int j = 1; j < 4; ++j) {
                const uint32_t previous = table[(j - 1) * 256 + i];
                table[j * 256 + i] = (previous >> 8) ^ table[previous & 0xFF];
            }
    }
}

using PlainTable = std::array<EKCRC, 257>;

// A predefined CRC's table with its folding constants. The records lie a
// power of two apart, so a table's address gives its record by a shift.
struct alignas(2048) Predefined {
    PlainTable table;
    ek::CrcFolding folding;
};
static_assert(std::has_single_bit(sizeof(Predefined)));

struct PredefinedCrcs {
    Predefined crc[EK_CRC_ID_COUNT];
};

// Computed at compile time by the same rules as caller tables.
constexpr PredefinedCrcs build_predefined()
{
    PredefinedCrcs p{};
    for (int id = 0; id < EK_CRC_ID_COUNT; ++id) {
        const CrcDescriptor &d = predefined[id];
        fill_table(p.crc[id].table.data(), d.le, d.bits, d.poly, plain_size);
        p.crc[id].folding = ek::crc_folding(d.le, poly32_of(d.le, d.bits, d.poly));
    }
    return p;
}

constexpr PredefinedCrcs predefined_crcs = build_predefined();

// The record of a predefined table, or null for a caller's. The offset from
// the first record, rotated by the records' alignment, is a record's index
// exactly when it is a multiple of that alignment; compared as integers, as
// the address need not lie in the predefined array.
inline const Predefined *predefined_of(const EKCRC *table)
{
    constexpr int alignment_bits = std::countr_zero(sizeof(Predefined));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(table) - reinterpret_cast<uintptr_t>(&predefined_crcs);
    const uintptr_t index = std::rotr(offset, alignment_bits);
    return index < EK_CRC_ID_COUNT ? &predefined_crcs.crc[index] : nullptr;
}

// ---- the polynomial of a caller's table

// The entries at the eight one-bit indices. Every table filled by rule is
// linear (entry i ^ j is entry i ^ entry j), so they decide all 256.
struct SingleBitEntries {
    uint32_t entry[8];

    explicit SingleBitEntries(const EKCRC *table)
    {
        for (int k = 0; k < 8; ++k)
            entry[k] = table[1u << k];
    }
    SingleBitEntries() = default;

    bool operator==(const SingleBitEntries &) const = default;

    // Whether table has these entries: one test of the differences.
    bool match(const EKCRC *table) const
    {
        uint32_t differences = 0;
        for (int k = 0; k < 8; ++k)
            differences |= entry[k] ^ table[1u << k];
        return differences == 0;
    }

    bool filled_by_rule(bool le, uint32_t poly32) const
    {
        for (int k = 0; k < 8; ++k)
            if (entry[k] != table_entry(le, poly32, 1u << k))
                return false;
        return true;
    }

    // The folding constants of the rule that fills a table with these
    // entries, if one does. Entry 128 of a reflected table is its polynomial
    // and entry 1 of an MSB-first one the byte reversal of its polynomial.
    bool derive(ek::CrcFolding &folding) const
    {
        if (filled_by_rule(true, entry[7])) {
            folding = ek::crc_folding(true, entry[7]);
            return true;
        }
        const uint32_t msb_first = __builtin_bswap32(entry[0]);
        if (filled_by_rule(false, msb_first)) {
            folding = ek::crc_folding(false, msb_first);
            return true;
        }
        return false;
    }
};

// Folding constants of caller tables, one slot per polynomial met, filled
// once and never changed afterwards, so readers need no lock: a slot's
// contents are written before its state turns ready (release) and read only
// after it is seen ready (acquire). Linear probing from the slot the entries
// hash to: a table whose polynomial has a slot finds it before the first
// slot that is not ready.
class FoldingCache {
public:
    // The constants for table if a slot holds them.
    const ek::CrcFolding *find(const EKCRC *table) const
    {
        for (uint32_t probe = 0, i = start(table[1], table[128]); probe < slot_count;
             ++probe, i = (i + 1) & (slot_count - 1)) {
            const Slot &slot = slots_[i];
            if (slot.state.load(std::memory_order_acquire) != ready)
                return nullptr;
            if (slot.key.match(table))
                return &slot.folding;
        }
        return nullptr;
    }

    // The constants for a table with these entries: from a slot, derived
    // into a free slot, or derived into scratch when every slot is taken
    // (or one is being filled meanwhile) and length repays deriving; null
    // for a table that no rule fills.
    const ek::CrcFolding *add(const SingleBitEntries &key, ek::CrcFolding &scratch, size_t length)
    {
        for (uint32_t probe = 0, i = start(key.entry[0], key.entry[7]); probe < slot_count;
             ++probe, i = (i + 1) & (slot_count - 1)) {
            Slot &slot = slots_[i];
            const uint32_t state = slot.state.load(std::memory_order_acquire);
            if (state == ready) {
                if (slot.key == key)
                    return &slot.folding;
                continue;
            }
            if (state == filling)
                continue;
            if (!key.derive(scratch))
                return nullptr;
            uint32_t expected = free;
            if (!slot.state.compare_exchange_strong(expected, filling, std::memory_order_relaxed))
                return &scratch;  // taken meanwhile: this call uses its own copy
            slot.key = key;
            slot.folding = scratch;
            slot.state.store(ready, std::memory_order_release);
            return &slot.folding;
        }
        // Deriving takes a few thousand steps: worth it for long inputs only.
        return length >= 4096 && key.derive(scratch) ? &scratch : nullptr;
    }

private:
    static constexpr int slot_bits = 7;
    static constexpr uint32_t slot_count = 1u << slot_bits;
    enum : uint32_t { free, filling, ready };

    struct Slot {
        std::atomic<uint32_t> state{free};
        SingleBitEntries key{};
        ek::CrcFolding folding{};
    };

    // The first slot to probe, from entries 1 and 128, which carry the
    // polynomial.
    static uint32_t start(uint32_t entry_1, uint32_t entry_128)
    {
        return (((entry_1 * 0x9E3779B1u) ^ entry_128) * 0x85EBCA6Bu) >> (32 - slot_bits);
    }

    Slot slots_[slot_count];
};

constinit FoldingCache folding_cache;

inline uint32_t byte_step(const EKCRC *table, uint32_t crc, uint8_t byte)
{
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t table_update(const EKCRC *table, uint32_t crc, const uint8_t *buffer, size_t length)
{
    const uint8_t *end = buffer + length;
    if (table[256] == 0) {
        // Four bytes per step once the reads are word-aligned; the sub-tables
        // advance each byte of the word by the bytes that follow it.
        while (buffer < end && (reinterpret_cast<uintptr_t>(buffer) & 3))
            crc = byte_step(table, crc, *buffer++);
        const EKCRC *t0 = table, *t1 = table + 256, *t2 = table + 512, *t3 = table + 768;
        while (end - buffer >= 4) {
            const uint32_t x = crc ^ ek::load_le32(buffer);
            crc = t3[x & 0xFF] ^ t2[(x >> 8) & 0xFF] ^ t1[(x >> 16) & 0xFF] ^ t0[x >> 24];
            buffer += 4;
        }
    }
    while (buffer < end)
        crc = byte_step(table, crc, *buffer++);
    return crc;
}

constexpr size_t caller_kernel_minimum = 16;

// A caller's table met for the first time, or one of more polynomials than
// the cache holds: its constants are derived, or the table loop runs.
__attribute__((noinline)) uint32_t first_use_update(ek::CrcKernel kernel, const EKCRC *table, uint32_t crc,
                                                    const uint8_t *buffer, size_t length)
{
    ek::CrcFolding scratch;
    if (const ek::CrcFolding *folding = folding_cache.add(SingleBitEntries(table), scratch, length))
        return kernel(*folding, crc, buffer, length);
    return table_update(table, crc, buffer, length);
}

// A caller's table: its constants come from the cache, out of line so that
// the predefined tables' path keeps a small frame.
__attribute__((noinline)) uint32_t caller_table_update(ek::CrcKernel kernel, const EKCRC *table, uint32_t crc,
                                                       const uint8_t *buffer, size_t length)
{
    if (const ek::CrcFolding *folding = folding_cache.find(table)) [[likely]]
        return kernel(*folding, crc, buffer, length);
    return first_use_update(kernel, table, crc, buffer, length);
}

inline uint32_t update_with(const ek::KernelTable &kernels, const EKCRC *table, uint32_t crc, const uint8_t *buffer,
                            size_t length)
{
    if (const ek::CrcKernel kernel = kernels.crc.get()) {
        if (const Predefined *p = predefined_of(table)) [[likely]]
            return kernel(p->folding, crc, buffer, length);
        // Finding a caller's constants costs a few table steps, and the
        // extended form takes four bytes a step.
        if (length >= caller_kernel_minimum)
            return caller_table_update(kernel, table, crc, buffer, length);
    }
    return table_update(table, crc, buffer, length);
}

// The first call after the CPU flags change rebuilds the kernel table, out
// of line: the usual path calls nothing but the kernel.
__attribute__((noinline)) uint32_t update_after_rebuild(const EKCRC *table, uint32_t crc, const uint8_t *buffer,
                                                        size_t length)
{
    return update_with(ek::kernels(), table, crc, buffer, length);
}

uint32_t update(const EKCRC *table, uint32_t crc, const uint8_t *buffer, size_t length)
{
    // One to three table steps beat any kernel.
    if (length < ek::crc_kernel_minimum)
        return table_update(table, crc, buffer, length);
    if (const ek::KernelTable *kernels = ek::built_kernels()) [[likely]]
        return update_with(*kernels, table, crc, buffer, length);
    return update_after_rebuild(table, crc, buffer, length);
}

}  // namespace

bool ek::crc_folding_of_table(const EKCRC *table, CrcFolding &folding)
{
    return SingleBitEntries(table).derive(folding);
}

extern "C" {

EK_API int ek_crc_init(EKCRC *ctx, int le, int bits, uint32_t poly, int ctx_size)
{
    if (!ctx || !valid_arguments(bits, poly, ctx_size))
        return -1;
    fill_table(ctx, le, bits, poly, ctx_size);
    return 0;
}

EK_API const EKCRC *ek_crc_get_table(EKCRCId crc_id)
{
    if (static_cast<unsigned>(crc_id) >= EK_CRC_ID_COUNT)
        return nullptr;
    return predefined_crcs.crc[crc_id].table.data();
}

EK_API uint32_t ek_crc(const EKCRC *ctx, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return update(ctx, crc, buffer, length);
}

}  // extern "C"
