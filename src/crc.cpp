// Table-driven CRCs of widths 8 to 32 and the five predefined tables.

#include "ekutil/crc.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "internal/byte_order.h"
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

// Element 256 ends up 1 in the plain form and 0 in the extended form (it is
// then element 0 of sub-table 1, and element 0 of every byte table is 0): the
// update loop tells the forms apart by it. Arguments are already valid.
constexpr void fill_table(EKCRC *table, int le, int bits, uint32_t poly, int ctx_size)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c;
        if (le) {
            c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? poly : 0);
        } else {
            // The MSB-first register holds the CRC in its top bits; storing it
            // byte-reversed lets the reflected update loop serve it as well.
            const uint32_t shifted = poly << (32 - bits);
            c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c << 1) ^ ((c & 0x80000000u) ? shifted : 0);
            c = __builtin_bswap32(c);
        }
        table[i] = c;
    }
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

struct PredefinedTables {
    PlainTable table[EK_CRC_ID_COUNT];
};

constexpr PredefinedTables build_predefined()
{
    PredefinedTables tables{};
    for (int id = 0; id < EK_CRC_ID_COUNT; ++id)
        fill_table(tables.table[id].data(), predefined[id].le, predefined[id].bits, predefined[id].poly,
                   plain_size);
    return tables;
}

inline uint32_t byte_step(const EKCRC *table, uint32_t crc, uint8_t byte)
{
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// Computed at compile time by the same rule as caller tables.
constexpr PredefinedTables predefined_tables = build_predefined();

// Below this length the table check and the reduction cost more than the
// carry-less kernel saves.
constexpr size_t carryless_minimum = 64;

// Whether table's byte table is that of the reflected CRC-32, whichever form
// the caller holds. Every table filled by rule is linear (entry i ^ j is
// entry i ^ entry j), so the entries of the eight single bits decide all 256.
bool is_crc32_le(const EKCRC *table)
{
    const EKCRC *crc32_le = predefined_tables.table[EK_CRC_ID_32_LE].data();
    if (table == crc32_le)
        return true;
    for (int bit = 1; bit < 256; bit <<= 1)
        if (table[bit] != crc32_le[bit])
            return false;
    return true;
}

uint32_t update(const EKCRC *table, uint32_t crc, const uint8_t *buffer, size_t length)
{
    if (length >= carryless_minimum) {
        const ek::Crc32Kernel kernel = ek::kernels().crc32_le.get();
        if (kernel && is_crc32_le(table)) {
            const size_t bulk = length & ~size_t{15};
            crc = kernel(crc, buffer, bulk);
            buffer += bulk;
            length -= bulk;
        }
    }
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

}  // namespace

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
    return predefined_tables.table[crc_id].data();
}

EK_API uint32_t ek_crc(const EKCRC *ctx, uint32_t crc, const uint8_t *buffer, size_t length)
{
    return update(ctx, crc, buffer, length);
}

}  // extern "C"
