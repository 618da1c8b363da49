// The lagged Fibonacci generator: published first draws, independence from
// the unseeded words, index wrap-around and the normal pairs' statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ekutil/lfg.h"

namespace {

TEST(Lfg, FirstDrawsOfPublishedSeeds)
{
    struct Case {
        unsigned seed;
        uint32_t draws[3];
    };
    const Case cases[] = {
        {0, {0xE6C5DDB1, 0x8DB66502, 0xC1AF2A4C}},
        {1, {0x15E3C112, 0xF2431995, 0x965F9687}},
        {0xFFFFFFFF, {0x5A3B4145, 0xC115C8FA, 0xCF4B5224}},
    };
    for (const Case &c : cases) {
        EKLFG lfg;
        std::memset(&lfg, 0x5A, sizeof(lfg));
        ek_lfg_init(&lfg, c.seed);
        EXPECT_EQ(lfg.index, 0u);
        for (uint32_t expected : c.draws)
            EXPECT_EQ(ek_lfg_next(&lfg), expected) << "seed " << c.seed;
    }
}

TEST(Lfg, SequenceIgnoresUnseededWordsAndSurvivesIndexWrap)
{
    EKLFG a, b;
    std::memset(&a, 0x00, sizeof(a));
    std::memset(&b, 0xFF, sizeof(b));
    ek_lfg_init(&a, 12345);
    ek_lfg_init(&b, 12345);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ek_lfg_next(&a), ek_lfg_next(&b)) << "draw " << i;
    // The index addresses the table modulo 64 and 2^32 is a multiple of 64,
    // so moving it by a multiple of 64 across the wrap changes nothing.
    b.index = 0xFFFFFFC0u + (a.index & 63);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ek_lfg_next(&a), ek_lfg_next(&b)) << "draw after wrap " << i;
    EXPECT_LT(b.index, 1000u);
}

TEST(Lfg, NormalPairsHaveUnitStatistics)
{
    EKLFG lfg;
    ek_lfg_init(&lfg, 42);
    constexpr int pairs = 200000;
    double sum[2] = {}, squares[2] = {}, product = 0;
    for (int n = 0; n < pairs; ++n) {
        const uint32_t before = lfg.index;
        double out[2];
        ek_bmg_get(&lfg, out);
        const uint32_t advanced = lfg.index - before;
        ASSERT_EQ(advanced % 2, 0u);
        ASSERT_GE(advanced, 2u);
        ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));
        for (int k = 0; k < 2; ++k) {
            sum[k] += out[k];
            squares[k] += out[k] * out[k];
        }
        product += out[0] * out[1];
    }
    for (int k = 0; k < 2; ++k) {
        const double mean = sum[k] / pairs;
        EXPECT_NEAR(mean, 0.0, 0.01);
        EXPECT_NEAR(squares[k] / pairs - mean * mean, 1.0, 0.02);
    }
    EXPECT_NEAR(product / pairs, 0.0, 0.01);
}

}  // namespace
