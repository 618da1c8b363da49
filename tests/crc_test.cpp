// CRCs: published check values, zlib for CRC-32, and a bit-at-a-time
// reference for every other width, polynomial and table form.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "crypto_test_util.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

class CrcKernels : public KernelTest {};

const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The CRC one bit at a time, in the running-value form ek_crc uses.
uint32_t reference_crc(bool le, int bits, uint32_t poly, uint32_t crc, const uint8_t *data, size_t length)
{
    if (le) {
        for (size_t n = 0; n < length; ++n) {
            crc ^= data[n];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ ((crc & 1) ? poly : 0);
        }
        return crc;
    }
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    // Back from the byte-reversed form to the conventional register.
    uint64_t reg = __builtin_bswap32(crc) >> (32 - bits);
    for (size_t n = 0; n < length; ++n) {
        reg ^= uint64_t{data[n]} << (bits - 8);
        for (int k = 0; k < 8; ++k)
            reg = ((reg << 1) ^ ((reg >> (bits - 1)) & 1 ? poly : 0)) & mask;
    }
    return __builtin_bswap32(static_cast<uint32_t>(reg << (32 - bits)));
}

std::vector<uint8_t> random_bytes(std::mt19937 &rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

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

TEST_P(CrcKernels, Crc32MatchesZlibAcrossLengthsAlignmentsAndSplits)
{
    std::mt19937 rng(1);
    EKCRC extended[1024];
    ASSERT_EQ(ek_crc_init(extended, 1, 32, 0xEDB88320, sizeof(extended)), 0);
    const EKCRC *plain = ek_crc_get_table(EK_CRC_ID_32_LE);
    const std::vector<uint8_t> data = random_bytes(rng, 5000);
    for (int trial = 0; trial < 400; ++trial) {
        const size_t length = rng() % 4000;
        const size_t offset = rng() % 16;
        const size_t split = length ? rng() % (length + 1) : 0;
        const uint8_t *p = data.data() + offset;
        const uint32_t expected = peer::crc32(0, {p, length});
        for (const EKCRC *table : {plain, static_cast<const EKCRC *>(extended)}) {
            uint32_t c = ek_crc(table, 0xFFFFFFFF, p, split);
            c = ek_crc(table, c, p + split, length - split);
            EXPECT_EQ(~c, expected) << "length " << length << " offset " << offset << " split " << split;
        }
    }
}

TEST_P(CrcKernels, EveryFormMatchesTheBitwiseReference)
{
    struct Kind {
        int le, bits;
        uint32_t poly;
    };
    std::vector<Kind> kinds = {{0, 8, 0x07}, {0, 16, 0x8005}, {0, 16, 0x1021}, {0, 32, 0x04C11DB7},
                               {1, 32, 0xEDB88320}, {0, 32, 0xFFFFFFFF}, {1, 8, 0xE0}};
    std::mt19937 rng(2);
    for (int n = 0; n < 20; ++n) {
        const int bits = 8 + static_cast<int>(rng() % 25);
        const uint32_t poly = static_cast<uint32_t>(rng() & ((uint64_t{1} << bits) - 1)) | 1;
        // A reflected polynomial must fit the width as given (bit-reversed).
        kinds.push_back({static_cast<int>(rng() & 1), bits, poly});
    }
    const std::vector<uint8_t> data = random_bytes(rng, 600);
    for (const Kind &k : kinds) {
        EKCRC plain[257], extended[1024];
        ASSERT_EQ(ek_crc_init(plain, k.le, k.bits, k.poly, sizeof(plain)), 0);
        ASSERT_EQ(ek_crc_init(extended, k.le, k.bits, k.poly, sizeof(extended)), 0);
        EXPECT_EQ(plain[256], 1u);
        EXPECT_EQ(extended[256], 0u);
        EXPECT_EQ(std::memcmp(plain, extended, 256 * sizeof(EKCRC)), 0);
        // The initial value must have its bits outside the width clear.
        const uint32_t width_mask = k.le ? static_cast<uint32_t>((uint64_t{1} << k.bits) - 1)
                                         : __builtin_bswap32(static_cast<uint32_t>(
                                               ((uint64_t{1} << k.bits) - 1) << (32 - k.bits)));
        for (size_t offset = 0; offset < 8; ++offset)
            for (size_t length = 0; length < 80; length += (length < 16 ? 1 : 13)) {
                const uint32_t initial = static_cast<uint32_t>(rng()) & width_mask;
                const uint8_t *p = data.data() + offset;
                const uint32_t expected = reference_crc(k.le, k.bits, k.poly, initial, p, length);
                EXPECT_EQ(ek_crc(plain, initial, p, length), expected)
                    << "bits " << k.bits << " poly " << k.poly << " le " << k.le << " length " << length;
                EXPECT_EQ(ek_crc(extended, initial, p, length), expected)
                    << "bits " << k.bits << " poly " << k.poly << " le " << k.le << " length " << length;
            }
        const uint32_t whole = reference_crc(k.le, k.bits, k.poly, 0, data.data() + 3, 597);
        EXPECT_EQ(ek_crc(extended, 0, data.data() + 3, 597), whole);
    }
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
    EXPECT_EQ(ek_crc_init(nullptr, 1, 32, 0xEDB88320, 1028), -1);
    EKCRC table[257];
    EXPECT_EQ(ek_crc_init(table, 0, 32, 0xFFFFFFFF, sizeof(table)), 0);
    EXPECT_EQ(ek_crc_init(table, 0, 8, 0xFF, sizeof(table)), 0);
}

EK_KERNEL_TEST_SUITE(CrcKernels, [](const ek::KernelTable &k) { return std::string(k.crc32_le.name()); });

}  // namespace
