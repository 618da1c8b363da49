// Adler-32 against zlib, libdeflate and the published values.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ekutil/adler32.h"
#include "ekutil/cpu.h"
#include "crypto_test_util.h"
#include "guard_pages.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

class Adler32Kernels : public KernelTest {};

TEST_P(Adler32Kernels, PublishedValues)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ek_adler32_update(1, digits, 9), 0x091E01DEu);
    const std::vector<uint8_t> ones(100000, 0xFF);
    EXPECT_EQ(ek_adler32_update(1, ones.data(), static_cast<unsigned>(ones.size())), 0x149A302Cu);
    // len 0 returns the value as given, unreduced halves included.
    EXPECT_EQ(ek_adler32_update(0xFFFFFFFF, digits, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ek_adler32_update(0xFFFFFFFF, nullptr, 0), 0xFFFFFFFFu);
}

// Every length to 1100 at every alignment of a 64-byte line, then long
// inputs cut in two, against zlib and libdeflate.
TEST_P(Adler32Kernels, MatchesZlibAndLibdeflateAcrossLengthsAndSplits)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> data(300064);
    for (auto &b : data)
        b = static_cast<uint8_t>(rng());
    const auto check = [](const uint8_t *p, size_t length, size_t split) {
        const uint32_t expected = peer::adler32(1, {p, length});
        ASSERT_EQ(peer::deflate_adler32(1, {p, length}), expected);
        uint32_t a = ek_adler32_update(1, p, static_cast<unsigned>(split));
        a = ek_adler32_update(a, p + split, static_cast<unsigned>(length - split));
        ASSERT_EQ(a, expected) << "length " << length << " split " << split;
    };
    for (size_t length = 0; length <= 1100; ++length)
        check(data.data() + length % 64, length, 0);
    for (int trial = 0; trial < 300; ++trial) {
        // Long runs of 0xFF push s2 towards the deferred-reduction limit.
        const bool saturated = trial % 4 == 0;
        const size_t length = trial < 20 ? 200000 + rng() % 100000 : rng() % 5000;
        const size_t offset = rng() % 64;
        std::vector<uint8_t> buf(data.begin() + offset, data.begin() + offset + length);
        if (saturated)
            std::fill(buf.begin(), buf.end(), 0xFF);
        check(buf.data(), length, rng() % (length + 1));
    }
}

// Adler-32 by its definition, in 64-bit sums reduced once at the end;
// unlike zlib it takes starting halves at or above the modulus.
uint32_t adler32_by_definition(uint32_t start, const uint8_t *data, size_t length)
{
    uint64_t s1 = start & 0xFFFF, s2 = start >> 16;
    for (size_t i = 0; i < length; ++i) {
        s1 += data[i];
        s2 += s1;
    }
    return static_cast<uint32_t>((s2 % 65521) << 16 | (s1 % 65521));
}

TEST_P(Adler32Kernels, UnreducedStartingValues)
{
    std::vector<uint8_t> data(20000, 0xFF);
    std::mt19937 rng(9);
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<uint8_t>(rng());
    for (uint32_t start : {0xFFFFFFFFu, 0xFFF1FFF1u, 0x0000FFFFu, 0xFFFF0000u, 1u})
        for (unsigned length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 5536u, 5552u, 5553u, 5600u, 20000u})
            EXPECT_EQ(ek_adler32_update(start, data.data(), length), adler32_by_definition(start, data.data(), length))
                << std::hex << start << " " << std::dec << length;
}

// Inputs against an inaccessible page at either end: the vector tail reads
// only bytes of the input.
TEST_P(Adler32Kernels, ReadsStayWithinTheInput)
{
    std::mt19937 rng(10);
    std::vector<uint8_t> data(600);
    for (auto &b : data)
        b = static_cast<uint8_t>(rng());
    GuardPages pages(data.size());
    ASSERT_TRUE(pages.ready());
    for (unsigned length = 0; length <= data.size(); ++length)
        for (uint8_t *p : {pages.ending(length), pages.starting()}) {
            std::copy(data.begin(), data.begin() + length, p);
            ASSERT_EQ(ek_adler32_update(1, p, length), adler32_by_definition(1, data.data(), length)) << length;
        }
}

EK_KERNEL_TEST_SUITE(Adler32Kernels, [](const ek::KernelTable &k) { return std::string(k.adler32.name()); });

}  // namespace
