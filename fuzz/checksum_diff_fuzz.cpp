// CRC-32 in both bit orders and Adler-32 beside zlib and ISA-L: ours fed in
// pieces the fuzzer chooses, at a start offset it chooses, on the portable
// code and on the processor's kernels; the peers in one call.
//
// Input: a control byte (start offset, number of pieces), four bytes of
// initial value, the piece lengths, then the data.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <vector>

#include "ekutil/adler32.h"
#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "fuzz_input.h"

namespace {

uint32_t byte_swap(uint32_t v)
{
    return __builtin_bswap32(v);
}

// The data cut into the chosen pieces (the last takes the rest).
struct Pieces {
    std::vector<size_t> lengths;
};

template <typename Update>
uint32_t chained(uint32_t value, const uint8_t *data, size_t size, const Pieces &pieces, Update update)
{
    size_t at = 0;
    for (size_t length : pieces.lengths) {
        if (length > size - at)
            length = size - at;
        value = update(value, data + at, length);
        at += length;
    }
    return update(value, data + at, size - at);
}

void compare(const uint8_t *data, size_t size, uint32_t init, const Pieces &pieces, const EKCRC *extended_le,
             const EKCRC *extended_be)
{
    const EKCRC *table_le = ek_crc_get_table(EK_CRC_ID_32_LE);
    const EKCRC *table_be = ek_crc_get_table(EK_CRC_ID_32);
    EK_FUZZ_CHECK(table_le && table_be);

    // Reflected CRC-32: zlib's and ISA-L's value is the complement of ours,
    // with the initial value complemented too.
    const uint32_t zlib_crc = static_cast<uint32_t>(crc32(init, data, static_cast<uInt>(size)));
    EK_FUZZ_CHECK(crc32_gzip_refl(init, data, size) == zlib_crc);
    for (const EKCRC *table : {table_le, extended_le}) {
        const uint32_t crc = chained(~init, data, size, pieces, [table](uint32_t c, const uint8_t *p, size_t n) {
            return ek_crc(table, c, p, n);
        });
        EK_FUZZ_CHECK(~crc == zlib_crc);
    }

    // MSB-first CRC-32: ours is carried byte-reversed; ISA-L's crc32_ieee
    // complements on the way in and out.
    const uint32_t isal_crc = crc32_ieee(init, data, size);
    for (const EKCRC *table : {table_be, extended_be}) {
        const uint32_t crc = chained(byte_swap(~init), data, size, pieces,
                                     [table](uint32_t c, const uint8_t *p, size_t n) { return ek_crc(table, c, p, n); });
        EK_FUZZ_CHECK(~byte_swap(crc) == isal_crc);
    }

    // Adler-32 from a start whose two sums are reduced, as both peers expect.
    const uint32_t start = ((init >> 16) % 65521) << 16 | (init & 0xFFFF) % 65521;
    const uint32_t zlib_adler = static_cast<uint32_t>(adler32(start, data, static_cast<uInt>(size)));
    EK_FUZZ_CHECK(isal_adler32(start, data, size) == zlib_adler);
    const uint32_t adler = chained(start, data, size, pieces, [](uint32_t a, const uint8_t *p, size_t n) {
        return ek_adler32_update(a, p, static_cast<unsigned>(n));
    });
    EK_FUZZ_CHECK(adler == zlib_adler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int detected = ek_get_cpu_flags();
    static EKCRC extended_le[1024], extended_be[1024];
    static const bool built = ek_crc_init(extended_le, 1, 32, 0xEDB88320u, sizeof(extended_le)) == 0 &&
                              ek_crc_init(extended_be, 0, 32, 0x04C11DB7u, sizeof(extended_be)) == 0;
    EK_FUZZ_CHECK(built);
    if (size < 5)
        return 0;
    const size_t offset = data[0] & 15;
    const size_t count = data[0] >> 4;
    const uint32_t init = static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16) | static_cast<uint32_t>(data[4]) << 24;
    data += 5;
    size -= 5;
    Pieces pieces;
    for (size_t i = 0; i < count && size > 0; ++i, ++data, --size)
        pieces.lengths.push_back(data[0]);

    // The data at the chosen offset inside a block that ends with it. No
    // data is still a valid pointer: zlib treats a null one apart.
    std::vector<uint8_t> block(offset + size + (size ? 0 : 1));
    std::copy(data, data + size, block.begin() + static_cast<long>(offset));
    for (int flags : {0, detected}) {
        ek_force_cpu_flags(flags);
        compare(block.data() + offset, size, init, pieces, extended_le, extended_be);
    }
    ek_force_cpu_flags(detected);
    return 0;
}
