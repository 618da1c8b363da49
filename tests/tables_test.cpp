// The exported lookup tables: types, lengths, listed entries and the rule
// behind every entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "ekutil/tables.h"

namespace {

// Checks the exported lookup tables in three steps: the assertions here fix element type and
// length at compile time, one test compares chosen entries with literal values, and one checks the
// defining inequality of the entries in a loop. Inverse entries 0 and 1, logarithm entry 0 and
// square root entry 255 lie outside the loops, so the literal values alone hold them.
static_assert(std::is_same_v<decltype(ql_inverse), const uint32_t[257]>);
static_assert(std::is_same_v<decltype(ql_log2_tab), const uint8_t[256]>);
static_assert(std::is_same_v<decltype(ql_sqrt_tab), const uint8_t[256]>);
static_assert(std::is_same_v<decltype(ek_reverse), const uint8_t[256]>);

TEST(Tables, ListedEntries)
{
    EXPECT_EQ(ql_inverse[0], 0u);
    // The exact value 2^32 does not fit in 32 bits, so the entry is the largest that does.
    EXPECT_EQ(ql_inverse[1], 4294967295u);
    EXPECT_EQ(ql_inverse[2], 2147483648u);
    EXPECT_EQ(ql_inverse[3], 1431655766u);
    EXPECT_EQ(ql_inverse[5], 858993460u);
    EXPECT_EQ(ql_inverse[255], 16843010u);
    EXPECT_EQ(ql_inverse[256], 16777216u);

    const int log2_cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {128, 7}, {255, 7}};
    for (const auto &c : log2_cases)
        EXPECT_EQ(ql_log2_tab[c[0]], c[1]) << c[0];

    const int sqrt_cases[][2] = {{0, 0}, {1, 16}, {2, 23}, {3, 28}, {4, 32}, {6, 40}, {254, 255}, {255, 255}};
    for (const auto &c : sqrt_cases)
        EXPECT_EQ(ql_sqrt_tab[c[0]], c[1]) << c[0];

    const int reverse_cases[][2] = {{0x00, 0x00}, {0x01, 0x80}, {0x02, 0x40}, {0x0F, 0xF0}, {0x80, 0x01}, {0xA5, 0xA5}};
    for (const auto &c : reverse_cases)
        EXPECT_EQ(ek_reverse[c[0]], c[1]) << c[0];
}

TEST(Tables, EveryEntryFollowsItsRule)
{
    // For 3 the entry is 1431655766: times 3 it gives 2^32 + 2, and one less gives 2^32 - 1. The
    // products need 64 bits.
    for (uint64_t i = 2; i <= 256; ++i) {
        // ceil(2^32 / i): at least 2^32 when multiplied back, and the least such.
        const uint64_t inverse = ql_inverse[i];
        EXPECT_GE(inverse * i, uint64_t{1} << 32) << i;
        EXPECT_LT((inverse - 1) * i, uint64_t{1} << 32) << i;
    }
    // The two bounds together mean floor(log2(i)): for 6 the entry is 2, as 4 <= 6 < 8.
    for (unsigned i = 1; i < 256; ++i) {
        EXPECT_LE(1u << ql_log2_tab[i], i) << i;
        EXPECT_GT(2u << ql_log2_tab[i], i) << i;
    }
    // Stops before 255, where the rule gives 256, too large for a byte.
    for (unsigned i = 0; i < 255; ++i) {
        // ceil(sqrt(256 i)): its square reaches 256 i, the one below does not.
        const unsigned s = ql_sqrt_tab[i];
        EXPECT_GE(s * s, 256 * i) << i;
        // The entry for 0 is 0, and subtracting 1 from it would wrap in unsigned arithmetic.
        if (s > 0) {
            EXPECT_LT((s - 1) * (s - 1), 256 * i) << i;
        }
    }
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned bit = 0; bit < 8; ++bit)
            EXPECT_EQ((ek_reverse[i] >> (7 - bit)) & 1u, (i >> bit) & 1u) << i;
}

}  // namespace
