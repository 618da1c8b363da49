// Adler-32 against zlib and the published values.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ekutil/adler32.h"
#include "ekutil/cpu.h"
#include "crypto_test_util.h"
#include "peer.h"

namespace {

TEST(Adler32, PublishedValues)
{
    for (int flags : kernel_flag_words) {
        ek_force_cpu_flags(flags);
        SCOPED_TRACE(flags ? "processor kernel" : "portable kernel");
        const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        EXPECT_EQ(ek_adler32_update(1, digits, 9), 0x091E01DEu);
        const std::vector<uint8_t> ones(100000, 0xFF);
        EXPECT_EQ(ek_adler32_update(1, ones.data(), static_cast<unsigned>(ones.size())), 0x149A302Cu);
        // len 0 returns the value as given, unreduced halves included.
        EXPECT_EQ(ek_adler32_update(0xFFFFFFFF, digits, 0), 0xFFFFFFFFu);
        EXPECT_EQ(ek_adler32_update(0xFFFFFFFF, nullptr, 0), 0xFFFFFFFFu);
    }
}

TEST(Adler32, MatchesZlibAcrossLengthsAndSplits)
{
    for (int flags : kernel_flag_words) {
        ek_force_cpu_flags(flags);
        SCOPED_TRACE(flags ? "processor kernel" : "portable kernel");
        std::mt19937 rng(3);
        std::vector<uint8_t> data(300000);
        for (auto &b : data)
            b = static_cast<uint8_t>(rng());
        for (int trial = 0; trial < 300; ++trial) {
            // Long runs of 0xFF push s2 towards the deferred-reduction limit.
            const bool saturated = trial % 4 == 0;
            const size_t length = trial < 20 ? 200000 + rng() % 100000 : rng() % 5000;
            const size_t offset = rng() % 7;
            std::vector<uint8_t> buf(data.begin() + offset, data.begin() + offset + length);
            if (saturated)
                std::fill(buf.begin(), buf.end(), 0xFF);
            const size_t split = rng() % (length + 1);
            const uint32_t expected = peer::adler32(1, {buf.data(), length});
            uint32_t a = ek_adler32_update(1, buf.data(), static_cast<unsigned>(split));
            a = ek_adler32_update(a, buf.data() + split, static_cast<unsigned>(length - split));
            EXPECT_EQ(a, expected) << "length " << length << " split " << split;
        }
    }
}

TEST(Adler32, KernelsAgreeOnUnreducedStartingValues)
{
    // Halves at or above the modulus are legal inputs; zlib never produces
    // them, so the kernels are compared with each other.
    std::vector<uint8_t> data(20000, 0xFF);
    std::mt19937 rng(9);
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<uint8_t>(rng());
    for (uint32_t start : {0xFFFFFFFFu, 0xFFF1FFF1u, 0x0000FFFFu, 0xFFFF0000u, 1u}) {
        for (unsigned length : {64u, 65u, 5536u, 5552u, 5600u, 20000u}) {
            ek_force_cpu_flags(0);
            const uint32_t portable = ek_adler32_update(start, data.data(), length);
            ek_force_cpu_flags(ql_get_cpu_flags_x86());
            EXPECT_EQ(ek_adler32_update(start, data.data(), length), portable) << std::hex << start << " " << length;
        }
    }
}

}  // namespace
