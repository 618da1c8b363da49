// CRCs: published check values; zlib, libdeflate and ISA-L for the CRCs they
// compute; a bit-at-a-time reference for every width, bit order, polynomial
// and table form. Everything runs on each kernel the machine can execute.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "guard_pages.h"
#include "internal/crc_folding.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

class CrcKernels : public KernelTest {};

const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

std::vector<uint8_t> random_bytes(std::mt19937 &rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// A CRC as ek_crc_init takes it.
struct Kind {
    int le, bits;
    uint32_t poly;
};

std::ostream &operator<<(std::ostream &os, const Kind &k)
{
    return os << (k.le ? "reflected" : "msb-first") << " width " << k.bits << " poly 0x" << std::hex << k.poly
              << std::dec;
}

// The update one bit at a time on the whole 32-bit running value, in the
// form ek_crc uses: for an MSB-first CRC the value is the byte reversal of a
// register holding the CRC in its top bits. Bits outside the width take part
// like any others, so every initial value has one defined result.
uint32_t reference_crc(const Kind &k, uint32_t crc, const uint8_t *data, size_t length)
{
    if (k.le) {
        for (size_t n = 0; n < length; ++n) {
            crc ^= data[n];
            for (int i = 0; i < 8; ++i)
                crc = (crc >> 1) ^ ((crc & 1) ? k.poly : 0);
        }
        return crc;
    }
    const uint32_t top_poly = k.poly << (32 - k.bits);
    uint32_t reg = __builtin_bswap32(crc);
    for (size_t n = 0; n < length; ++n) {
        reg ^= static_cast<uint32_t>(data[n]) << 24;
        for (int i = 0; i < 8; ++i)
            reg = (reg << 1) ^ ((reg & 0x80000000u) ? top_poly : 0);
    }
    return __builtin_bswap32(reg);
}

// The predefined CRCs, the usual caller CRCs of other widths, the extreme
// polynomials, and one random polynomial for every width and bit order.
std::vector<Kind> kinds()
{
    std::vector<Kind> all = {{0, 8, 0x07},          {0, 16, 0x8005},        {0, 16, 0x1021},
                             {0, 32, 0x04C11DB7},   {1, 32, 0xEDB88320},    {1, 32, 0x82F63B78},
                             {0, 24, 0x864CFB},     {0, 16, 0x8BB7},        {1, 16, 0xA001},
                             {1, 8, 0xE0},          {0, 32, 0xFFFFFFFF},    {1, 32, 0xFFFFFFFF},
                             {0, 8, 0},             {1, 32, 0},             {1, 32, 1},
                             {0, 32, 0x80000000}};
    std::mt19937 rng(2);
    for (int bits = 8; bits <= 32; ++bits)
        for (int le = 0; le < 2; ++le)
            all.push_back({le, bits, static_cast<uint32_t>(rng() & ((uint64_t{1} << bits) - 1))});
    return all;
}

// Initial values with bits set inside the width only, as a CRC of that width
// has them, and with every bit set or random, as a caller may pass them.
uint32_t width_mask(const Kind &k)
{
    const uint64_t low = (uint64_t{1} << k.bits) - 1;
    return k.le ? static_cast<uint32_t>(low) : __builtin_bswap32(static_cast<uint32_t>(low << (32 - k.bits)));
}

struct Tables {
    EKCRC plain[257], extended[1024];

    explicit Tables(const Kind &k)
    {
        EXPECT_EQ(ek_crc_init(plain, k.le, k.bits, k.poly, sizeof(plain)), 0) << k;
        EXPECT_EQ(ek_crc_init(extended, k.le, k.bits, k.poly, sizeof(extended)), 0) << k;
    }
};

TEST_P(CrcKernels, PublishedCheckValues)
{
    struct Case {
        EKCRCId id;
        uint32_t initial, expected;
    };
    const Case cases[] = {
        {EK_CRC_ID_32_LE, 0xFFFFFFFF, 0x340BC6D9}, {EK_CRC_ID_32, 0xFFFFFFFF, 0xE7E67603},
        {EK_CRC_ID_16_1021, 0, 0xC331},            {EK_CRC_ID_16_1021, 0xFFFF, 0xB129},
        {EK_CRC_ID_16_8005, 0, 0xE8FE},            {EK_CRC_ID_8, 0, 0xF4},
    };
    for (const Case &c : cases) {
        const EKCRC *table = ek_crc_get_table(c.id);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(ek_crc(table, c.initial, digits, sizeof(digits)), c.expected) << "id " << c.id;
        EXPECT_EQ(ek_crc(table, c.initial, digits, 0), c.initial);
    }
    EXPECT_EQ(~ek_crc(ek_crc_get_table(EK_CRC_ID_32_LE), 0xFFFFFFFF, digits, 9), 0xCBF43926u);
}

TEST(Crc, PredefinedTablesAreBuiltOnceAndShared)
{
    const EKCRC *first[EK_CRC_ID_COUNT];
    std::vector<std::thread> threads;
    const EKCRC *seen[8][EK_CRC_ID_COUNT];
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] {
            for (int id = 0; id < EK_CRC_ID_COUNT; ++id)
                seen[t][id] = ek_crc_get_table(static_cast<EKCRCId>(id));
        });
    for (auto &t : threads)
        t.join();
    for (int id = 0; id < EK_CRC_ID_COUNT; ++id) {
        first[id] = ek_crc_get_table(static_cast<EKCRCId>(id));
        EXPECT_EQ(first[id][256], 1u);
        for (int t = 0; t < 8; ++t)
            EXPECT_EQ(seen[t][id], first[id]);
    }
    EXPECT_EQ(ek_crc_get_table(EK_CRC_ID_COUNT), nullptr);
    EXPECT_EQ(ek_crc_get_table(static_cast<EKCRCId>(-1)), nullptr);
}

// zlib, libdeflate and ISA-L, each in its own convention, on the predefined
// tables and on caller tables of both forms: every length to 1100 at every
// alignment of a 64-byte line, then long random inputs cut in two.
TEST_P(CrcKernels, MatchesZlibLibdeflateAndIsal)
{
    std::mt19937 rng(1);
    const std::vector<uint8_t> data = random_bytes(rng, 9000);
    const Tables crc32_le({1, 32, 0xEDB88320}), crc32_msb({0, 32, 0x04C11DB7}), t10dif({0, 16, 0x8BB7});
    const EKCRC *reflected[] = {ek_crc_get_table(EK_CRC_ID_32_LE), crc32_le.plain, crc32_le.extended};
    const EKCRC *msb_first[] = {ek_crc_get_table(EK_CRC_ID_32), crc32_msb.plain, crc32_msb.extended};

    // v is ek_crc's running value, u the peer's.
    const auto check = [&](const uint8_t *p, size_t length, size_t split) {
        const uint32_t v = static_cast<uint32_t>(rng());
        const uint32_t zlib = peer::crc32(~v, {p, length});
        ASSERT_EQ(~peer::deflate_crc32(~v, {p, length}), ~zlib);
        ASSERT_EQ(~peer::isal_crc32_gzip_refl(~v, {p, length}), ~zlib);
        for (const EKCRC *table : reflected)
            ASSERT_EQ(ek_crc(table, ek_crc(table, v, p, split), p + split, length - split), ~zlib)
                << "length " << length << " split " << split;
        const uint32_t ieee = __builtin_bswap32(~peer::isal_crc32_ieee(~__builtin_bswap32(v), {p, length}));
        for (const EKCRC *table : msb_first)
            ASSERT_EQ(ek_crc(table, ek_crc(table, v, p, split), p + split, length - split), ieee)
                << "length " << length << " split " << split;
        const uint16_t init16 = static_cast<uint16_t>(v);
        const uint32_t t10 = __builtin_bswap16(peer::isal_crc16_t10dif(init16, {p, length}));
        for (const EKCRC *table : {t10dif.plain, t10dif.extended})
            ASSERT_EQ(ek_crc(table, ek_crc(table, __builtin_bswap16(init16), p, split), p + split, length - split),
                      t10)
                << "length " << length << " split " << split;
    };
    for (size_t length = 0; length <= 1100; ++length)
        check(data.data() + length % 64, length, 0);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t length = rng() % 8000;
        // One draw a statement: the order of a call's arguments is the
        // compiler's, and the inputs must be those a native run recorded.
        const size_t offset = rng() % 64;
        const size_t split = length ? rng() % (length + 1) : 0;
        check(data.data() + offset, length, split);
    }
}

// Every kind in both table forms, and the predefined tables, against the
// bitwise reference: every length to 600 at 16 alignments, from an initial
// value inside the width and from one with bits outside it.
TEST_P(CrcKernels, EveryWidthBitOrderAndFormMatchesTheReference)
{
    std::mt19937 rng(5);
    const std::vector<uint8_t> data = random_bytes(rng, 700);
    std::vector<uint32_t> prefix(601);
    const Kind predefined[EK_CRC_ID_COUNT] = {
        {0, 8, 0x07}, {0, 16, 0x8005}, {0, 16, 0x1021}, {0, 32, 0x04C11DB7}, {1, 32, 0xEDB88320}};
    std::vector<Kind> all = kinds();
    all.insert(all.begin(), predefined, predefined + EK_CRC_ID_COUNT);
    for (size_t n = 0; n < all.size(); ++n) {
        const Kind &k = all[n];
        Tables t(k);
        ASSERT_EQ(t.plain[256], 1u) << k;
        ASSERT_EQ(t.extended[256], 0u) << k;
        ASSERT_EQ(std::memcmp(t.plain, t.extended, 256 * sizeof(EKCRC)), 0) << k;
        // The predefined tables take the library's own constants.
        const EKCRC *plain = n < EK_CRC_ID_COUNT ? ek_crc_get_table(static_cast<EKCRCId>(n)) : t.plain;
        ASSERT_EQ(std::memcmp(plain, t.plain, sizeof(t.plain)), 0) << k;
        for (size_t offset = 0; offset < 16; ++offset) {
            const uint8_t *p = data.data() + offset;
            const uint32_t initial = static_cast<uint32_t>(rng()) & (offset % 2 ? ~0u : width_mask(k));
            prefix[0] = initial;
            for (size_t n = 0; n < 600; ++n)
                prefix[n + 1] = reference_crc(k, prefix[n], p + n, 1);
            for (size_t length = 0; length <= 600; ++length) {
                ASSERT_EQ(ek_crc(plain, initial, p, length), prefix[length]) << k << " length " << length;
                ASSERT_EQ(ek_crc(t.extended, initial, p, length), prefix[length]) << k << " length " << length;
            }
            // The bits outside the width stay clear when they start clear.
            if (offset % 2 == 0) {
                ASSERT_EQ(prefix[600] & ~width_mask(k), 0u) << k;
            }
        }
    }
}

// Long inputs in three pieces at random alignments, for every kind.
TEST_P(CrcKernels, PiecesAtAnyAlignmentGiveTheWholeCrc)
{
    std::mt19937 rng(7);
    const std::vector<uint8_t> data = random_bytes(rng, 6000);
    for (const Kind &k : kinds()) {
        const Tables t(k);
        for (int trial = 0; trial < 6; ++trial) {
            const size_t offset = rng() % 64, length = rng() % 5900;
            const size_t a = rng() % (length + 1), b = a + rng() % (length - a + 1);
            const uint8_t *p = data.data() + offset;
            const uint32_t initial = static_cast<uint32_t>(rng());
            const uint32_t expected = reference_crc(k, initial, p, length);
            for (const EKCRC *table : {t.plain, t.extended}) {
                uint32_t c = ek_crc(table, initial, p, a);
                c = ek_crc(table, c, p + a, b - a);
                ASSERT_EQ(ek_crc(table, c, p + b, length - b), expected) << k << " length " << length;
            }
        }
    }
}

// Inputs against an inaccessible page at either end, on the predefined
// tables (which take the kernels from 4 bytes on) and on caller tables of the
// instructions' other polynomial and of another width: the short loads, the
// partial last block and the tails read only the bytes given.
TEST_P(CrcKernels, ReadsStayWithinTheInput)
{
    std::mt19937 rng(17);
    const std::vector<uint8_t> data = random_bytes(rng, 600);
    GuardPages pages(data.size());
    ASSERT_TRUE(pages.ready());
    const Tables crc32c({1, 32, 0x82F63B78}), crc24({1, 24, 0x864CFB});
    const struct {
        Kind kind;
        const EKCRC *table;
    } cases[] = {
        {{1, 32, 0xEDB88320}, ek_crc_get_table(EK_CRC_ID_32_LE)}, {{0, 32, 0x04C11DB7}, ek_crc_get_table(EK_CRC_ID_32)},
        {{0, 16, 0x1021}, ek_crc_get_table(EK_CRC_ID_16_1021)},   {{0, 8, 0x07}, ek_crc_get_table(EK_CRC_ID_8)},
        {{1, 32, 0x82F63B78}, crc32c.plain},                      {{1, 24, 0x864CFB}, crc24.extended},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> prefix(data.size() + 1, width_mask(c.kind));
        for (size_t n = 0; n < data.size(); ++n)
            prefix[n + 1] = reference_crc(c.kind, prefix[n], data.data() + n, 1);
        for (size_t length = 0; length <= data.size(); ++length)
            for (uint8_t *p : {pages.ending(length), pages.starting()}) {
                std::copy(data.begin(), data.begin() + static_cast<long>(length), p);
                ASSERT_EQ(ek_crc(c.table, prefix[0], p, length), prefix[length]) << c.kind << " length " << length;
            }
    }
}

bool same_constants(const ek::CrcFolding &a, const ek::CrcFolding &b)
{
    return std::memcmp(a.onto_last, b.onto_last, sizeof(a.onto_last)) == 0 &&
           std::memcmp(a.reduce, b.reduce, sizeof(a.reduce)) == 0 &&
           std::memcmp(a.polynomial, b.polynomial, sizeof(a.polynomial)) == 0 && a.reflected == b.reflected;
}

// The kernels fold a caller's table only where its constants are found from
// its entries: every table of every kind gives those of its own polynomial,
// and one that no rule fills gives none.
TEST(Crc, FoldingConstantsComeFromTheTableItself)
{
    for (const Kind &k : kinds()) {
        const Tables t(k);
        const ek::CrcFolding expected =
            ek::crc_folding(k.le, k.le ? k.poly : static_cast<uint32_t>(k.poly << (32 - k.bits)));
        for (const EKCRC *table : {static_cast<const EKCRC *>(t.plain), static_cast<const EKCRC *>(t.extended)}) {
            ek::CrcFolding found;
            ASSERT_TRUE(ek::crc_folding_of_table(table, found)) << k;
            // A table that two rules fill alike may come back as either.
            if (found.reflected == expected.reflected) {
                EXPECT_TRUE(same_constants(found, expected)) << k;
            }
        }
        EKCRC changed[257];
        std::memcpy(changed, t.plain, sizeof(changed));
        changed[64] ^= 1;
        ek::CrcFolding found;
        EXPECT_FALSE(ek::crc_folding_of_table(changed, found)) << k;
    }
}

// A caller's table is known by its contents, not by its address: refilled
// in place it is the new CRC at once; one that no rule fills still gets the
// plain table loop; more polynomials than the library keeps constants for
// all stay right, at every length.
TEST_P(CrcKernels, CallerTablesAreKnownByTheirContents)
{
    std::mt19937 rng(11);
    const std::vector<uint8_t> data = random_bytes(rng, 5000);
    EKCRC table[1024];
    // A changed entry at a one-bit index makes the table follow no rule;
    // ek_crc then runs that table as it stands, short or long, with room
    // for more constants and without.
    const auto check_unruled = [&] {
        ASSERT_EQ(ek_crc_init(table, 1, 32, 0xEDB88320, 1028), 0);
        table[4] ^= 0x100;
        uint32_t expected = 0xFFFFFFFF;
        for (size_t i = 0; i < data.size(); ++i) {
            expected = table[(expected ^ data[i]) & 0xFF] ^ (expected >> 8);
            if (i + 1 == 300) {
                EXPECT_EQ(ek_crc(table, 0xFFFFFFFF, data.data(), 300), expected);
            }
        }
        EXPECT_EQ(ek_crc(table, 0xFFFFFFFF, data.data(), data.size()), expected);
    };
    check_unruled();
    // The other tests' polynomials first, so they keep their constants
    // however the tests are ordered.
    for (const Kind &k : kinds()) {
        ASSERT_EQ(ek_crc_init(table, k.le, k.bits, k.poly, 1028), 0);
        ASSERT_EQ(ek_crc(table, 0, data.data(), 20), reference_crc(k, 0, data.data(), 20)) << k;
    }
    for (int n = 0; n < 300; ++n) {
        const int bits = 8 + n % 25;
        const Kind k{n % 2, bits, static_cast<uint32_t>(rng() & ((uint64_t{1} << bits) - 1))};
        ASSERT_EQ(ek_crc_init(table, k.le, k.bits, k.poly, n % 3 ? 1028 : 4096), 0);
        for (size_t length : {size_t{5}, size_t{188}, size_t{4096}, size_t{4999}})
            ASSERT_EQ(ek_crc(table, 0xFFFFFFFF, data.data(), length), reference_crc(k, 0xFFFFFFFF, data.data(), length))
                << k << " length " << length;
    }
    check_unruled();
}

// Threads that fill and use tables of many polynomials at once, as the
// constants of each are derived and published.
TEST(Crc, ManyThreadsWithManyPolynomials)
{
    std::mt19937 rng(13);
    const std::vector<uint8_t> data = random_bytes(rng, 3000);
    const std::vector<Kind> all = kinds();
    std::vector<uint32_t> expected;
    for (const Kind &k : all)
        expected.push_back(reference_crc(k, 0, data.data(), data.size()));
    std::vector<int> failures(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            EKCRC table[257];
            for (size_t i = 0; i < all.size(); ++i) {
                const size_t n = (i + t * 7) % all.size();
                ek_crc_init(table, all[n].le, all[n].bits, all[n].poly, sizeof(table));
                if (ek_crc(table, 0, data.data(), data.size()) != expected[n])
                    ++failures[t];
            }
        });
    for (auto &t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Crc, InvalidArgumentsLeaveTheTableUntouched)
{
    struct Case {
        int bits;
        uint32_t poly;
        int size;
    };
    const Case bad[] = {{7, 0x07, 1028},        {33, 0x07, 1028}, {8, 0x100, 1028}, {16, 0x10000, 4096},
                        {8, 0x07, 1024},        {8, 0x07, 0},     {8, 0x07, -1028}, {-8, 0x07, 1028},
                        {INT32_MIN, 0, 1028}};
    for (const Case &c : bad) {
        EKCRC table[1024];
        std::memset(table, 0xA5, sizeof(table));
        EXPECT_EQ(ek_crc_init(table, 0, c.bits, c.poly, c.size), -1) << c.bits << " " << c.poly << " " << c.size;
        EXPECT_EQ(ek_crc_init(table, 1, c.bits, c.poly, c.size), -1);
        for (EKCRC e : table)
            ASSERT_EQ(e, 0xA5A5A5A5u);
    }
    EKCRC table[257];
    EXPECT_EQ(ek_crc_init(table, 0, 32, 0xFFFFFFFF, sizeof(table)), 0);
    EXPECT_EQ(ek_crc_init(table, 0, 8, 0xFF, sizeof(table)), 0);
}

EK_KERNEL_TEST_SUITE(CrcKernels, [](const ek::KernelTable &k) { return std::string(k.crc.name()); });

}  // namespace
