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

// Expected pairs computed independently in exact arithmetic: every
// operation rounded to the 64-bit mantissa of extended precision, then the
// scaled draws, w, the quotient under the root and the outputs rounded to
// double; the square root itself stays extended.
TEST(Lfg, NormalPairsFollowTheExtendedPrecisionSteps)
{
    struct Case {
        unsigned seed;
        double pairs[8][2];
    };
    const Case cases[] = {
        {0,
         {{0x1.d1e4791767b84p-1, 0x1.f14b318748487p-4},
          {0x1.b1a60f053e547p-1, -0x1.9e3b38ba7dc0ep-1},
          {-0x1.93275764aa5bcp+0, 0x1.d15bbcd2e4cccp-3},
          {-0x1.f6aab149b49b4p-1, -0x1.1b9f361ee2c49p-4},
          {-0x1.f73432f97ac0bp-2, 0x1.bb41c5e33276cp+0},
          {-0x1.43219cd6ede8dp+0, -0x1.b1b14c82197a3p-1},
          {-0x1.632bf06b97930p-3, -0x1.b828183ad6943p-2},
          {-0x1.368f5db57a125p-1, 0x1.637001baebc50p-3}}},
        {1,
         {{0x1.4f45bd6fbcca3p-2, 0x1.3768883cbff0ap+0},
          {-0x1.c48e51f8ce87ep+0, -0x1.dbd60a689c941p-1},
          {-0x1.89fda911555e6p+0, 0x1.f6021afea70bep-2},
          {0x1.9d514d3269c30p-1, 0x1.10d58ba8fcedcp+0},
          {0x1.43ea96b961ff5p+0, -0x1.91ee286503003p+0},
          {-0x1.e4b14fa0d5c98p-2, -0x1.5eacea36b5c78p+0},
          {-0x1.e37b068be968cp-3, -0x1.7307f61390d23p+0},
          {-0x1.9a2e63c9b8234p-1, -0x1.92110e0998501p-3}}},
    };
    for (const Case &c : cases) {
        EKLFG lfg;
        ek_lfg_init(&lfg, c.seed);
        for (int n = 0; n < 8; ++n) {
            double out[2];
            ek_bmg_get(&lfg, out);
            EXPECT_EQ(out[0], c.pairs[n][0]) << "seed " << c.seed << " pair " << n;
            EXPECT_EQ(out[1], c.pairs[n][1]) << "seed " << c.seed << " pair " << n;
        }
    }
}

// The same steps on every host: where long double is wider than the x86
// extended format, each step is still rounded to 64 significant bits. The
// digest (FNV-1a over each value's bits, least significant byte first) is
// that of an x86-64 run; the old code, rounding to binary128 instead, parted
// from it at the third pair.
TEST(Lfg, NormalPairsAreTheSameOnEveryHost)
{
    EKLFG lfg;
    ek_lfg_init(&lfg, 1234);
    uint64_t digest = 0xCBF29CE484222325u;
    for (int n = 0; n < 1500; ++n) {
        double out[2];
        ek_bmg_get(&lfg, out);
        for (double value : out) {
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            for (int byte = 0; byte < 8; ++byte)
                digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001B3u;
        }
    }
    EXPECT_EQ(digest, 0x638D452EE1525013u);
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
