// AES: the published examples, and libcrypto over generated keys and data
// in both modes and directions, in place and out of place, with the chain
// continued across calls.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/aes.h"
#include "ekutil/cpu.h"
#include "crypto_test_util.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

// The tests drive ek_aes_init and ek_aes_crypt through the public interface, while the fixture's
// parameter selects the CPU feature setting and so the kernel under test. Each cipher test keys a
// caller-allocated record for one direction, then compares output bytes with fixed vectors or with
// libcrypto. In the CBC tests the caller's iv is shared state: a call starts from it and leaves
// the next chaining value in it, so it must be reloaded before a new message. The remaining tests
// check the record size, the key schedule bytes and the rejected or empty calls.
class AesKernels : public KernelTest {};

// Storage for one EKAES, sized by the library's exported ek_aes_size rather than by sizeof. The
// tests also view it as 64-bit words through storage, which is why fills multiply storage.size()
// by 8.
struct Context : CallerContext<EKAES> {
    Context() : CallerContext(ek_aes_size) {}
};

// Reference result from the peer library. A null iv selects ECB and is passed with length 0;
// otherwise 16 bytes are read. With key_bits 192 and an iv, the name is "AES-192-CBC" and 24 key
// bytes are used.
std::vector<uint8_t> peer_crypt(int key_bits, const uint8_t *key, const uint8_t *iv, const std::vector<uint8_t> &in,
                                bool decrypt)
{
    const std::string name = "AES-" + std::to_string(key_bits) + (iv ? "-CBC" : "-ECB");
    return peer::cipher(name.c_str(), {key, static_cast<size_t>(key_bits / 8)}, {iv, iv ? size_t{16} : 0}, in, decrypt);
}

TEST(Aes, ContextSizeIsTheRecordSize)
{
    EXPECT_EQ(ek_aes_size, 280);
}

TEST_P(AesKernels, StandardExamplesInPlace)
{
    const std::string plaintext = "00112233445566778899aabbccddeeff";
    const struct {
        const char *key, *ciphertext;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> key = unhex(c.key);
        // The key size follows from the hex text: 48 digits give 24 bytes, hence 192 bits.
        const int key_bits = static_cast<int>(key.size() * 8);
        std::vector<uint8_t> block = unhex(plaintext);
        Context enc, dec;
        ASSERT_EQ(ek_aes_init(enc.get(), key.data(), key_bits, 0), 0);
        ASSERT_EQ(ek_aes_init(dec.get(), key.data(), key_bits, 1), 0);
        // The count is in blocks, not bytes, and the null iv selects ECB. The last argument
        // repeats the direction the context was keyed for.
        ek_aes_crypt(enc.get(), block.data(), block.data(), 1, nullptr, 0);
        EXPECT_EQ(block, unhex(c.ciphertext)) << key_bits;
        ek_aes_crypt(dec.get(), block.data(), block.data(), 1, nullptr, 1);
        EXPECT_EQ(block, unhex(plaintext)) << key_bits;
    }
}

TEST_P(AesKernels, StandardCbcExamplesInOneCallAndBlockByBlock)
{
    const std::vector<uint8_t> plaintext = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::vector<uint8_t> iv0 = unhex("000102030405060708090a0b0c0d0e0f");
    const struct {
        const char *key, *ciphertext;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> key = unhex(c.key), expected = unhex(c.ciphertext);
        const int key_bits = static_cast<int>(key.size() * 8);
        Context enc, dec;
        ASSERT_EQ(ek_aes_init(enc.get(), key.data(), key_bits, 0), 0);
        ASSERT_EQ(ek_aes_init(dec.get(), key.data(), key_bits, 1), 0);

        std::vector<uint8_t> out(64), iv = iv0;
        ek_aes_crypt(enc.get(), out.data(), plaintext.data(), 4, iv.data(), 0);
        EXPECT_EQ(out, expected) << key_bits;
        // After encryption the iv must equal the last ciphertext block, which is what the next
        // call would chain from.
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), expected.end() - 16));

        std::vector<uint8_t> piecewise(64);
        iv = iv0;
        // Each call picks up the iv left by the one before, so four single-block calls must give
        // the same bytes as one call of four.
        for (int b = 0; b < 4; ++b)
            ek_aes_crypt(enc.get(), piecewise.data() + 16 * b, plaintext.data() + 16 * b, 1, iv.data(), 0);
        EXPECT_EQ(piecewise, expected);

        iv = iv0;
        // Decrypting in place overwrites the ciphertext, yet the iv must still end as its last
        // block, so a kernel has to keep that block before storing over it. The check below
        // therefore compares with expected, not with out.
        ek_aes_crypt(dec.get(), out.data(), out.data(), 4, iv.data(), 1);
        EXPECT_EQ(out, plaintext);
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), expected.end() - 16));
    }
}

TEST_P(AesKernels, MatchesLibcryptoInEveryModeDirectionAndPlacement)
{
    std::mt19937 rng(6);
    for (int trial = 0; trial < 120; ++trial) {
        // The settings repeat every 12 trials and cover all eight mixes of mode, direction and
        // placement. Trial 7, for example, is 192 bits, CBC, in place, decrypting.
        const int key_bits = 128 + 64 * (trial % 3);
        const bool cbc = trial % 2;
        const bool in_place = (trial / 2) % 2;
        const bool decrypt = (trial / 6) % 2;
        uint8_t key[32], iv0[16];
        for (auto &b : key)
            b = static_cast<uint8_t>(rng());
        for (auto &b : iv0)
            b = static_cast<uint8_t>(rng());
        const int blocks = static_cast<int>(rng() % 200);
        std::vector<uint8_t> input(static_cast<size_t>(blocks) * 16);
        for (auto &b : input)
            b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> expected = peer_crypt(key_bits, key, cbc ? iv0 : nullptr, input, decrypt);

        Context ctx;
        ASSERT_EQ(ek_aes_init(ctx.get(), key, key_bits, decrypt), 0);
        uint8_t iv[16];
        std::memcpy(iv, iv0, 16);
        // The source is a copy, so input survives an in-place run and can still supply the last
        // ciphertext block when decrypting.
        std::vector<uint8_t> buf = input, out(input.size());
        uint8_t *dst = in_place ? buf.data() : out.data();
        // Two calls: the chaining value carries the chain across them.
        const int first = blocks ? static_cast<int>(rng() % (blocks + 1)) : 0;
        ek_aes_crypt(ctx.get(), dst, buf.data(), first, cbc ? iv : nullptr, decrypt);
        // The split can fall at 0 or at blocks, so either call may be empty and must then leave
        // the chain unchanged.
        ek_aes_crypt(ctx.get(), dst + 16 * first, buf.data() + 16 * first, blocks - first, cbc ? iv : nullptr,
                     decrypt);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + input.size()), expected)
            << key_bits << " bits, cbc " << cbc << ", decrypt " << decrypt << ", in place " << in_place;
        // With no blocks there is no last block, and input.size() - 16 would wrap around.
        if (cbc && blocks) {
            const uint8_t *last_ciphertext = (decrypt ? input.data() : dst) + input.size() - 16;
            EXPECT_EQ(std::memcmp(iv, last_ciphertext, 16), 0);
        }
    }
}

// Every count up to a few groups of the widest kernel (eight registers of
// four blocks) meets each way a kernel splits its input: whole groups, the
// smaller groups after them, a masked or one-block tail. Source and
// destination sit at every offset within a block, or in place.
TEST_P(AesKernels, EveryBlockCountAndAlignmentMatchesLibcrypto)
{
    std::mt19937 rng(11);
    // The largest case needs 1600 bytes plus an offset of at most 15, which fits in the 1648
    // allocated.
    std::vector<uint8_t> key(32), iv0(16), input(16 * 101 + 32), out(16 * 101 + 32);
    for (int key_bits : {128, 192, 256})
        for (int mode = 0; mode < 4; ++mode) {
            // Bit 0 of mode selects CBC and bit 1 decryption, so mode 3 is CBC decryption.
            const bool cbc = mode & 1, decrypt = mode & 2;
            for (auto &b : key)
                b = static_cast<uint8_t>(rng());
            for (auto &b : iv0)
                b = static_cast<uint8_t>(rng());
            Context ctx;
            ASSERT_EQ(ek_aes_init(ctx.get(), key.data(), key_bits, decrypt), 0);
            for (int blocks = 0; blocks <= 100; ++blocks) {
                const size_t length = 16 * static_cast<size_t>(blocks);
                // Since 7 is odd, the destination offset also runs through all 16 values, and it
                // never equals the source offset because 6 * src_offset + 3 is odd. For 17 blocks
                // the offsets are 1 and 10.
                const size_t src_offset = static_cast<size_t>(blocks) % 16, dst_offset = (7 * src_offset + 3) % 16;
                const bool in_place = blocks % 3 == 0;
                for (auto &b : input)
                    b = static_cast<uint8_t>(rng());
                // Taken before the call, since an in-place run overwrites input. When decrypting,
                // these bytes are the ciphertext.
                const std::vector<uint8_t> plain(input.begin() + static_cast<long>(src_offset),
                                                 input.begin() + static_cast<long>(src_offset + length));
                const std::vector<uint8_t> expected =
                    peer_crypt(key_bits, key.data(), cbc ? iv0.data() : nullptr, plain, decrypt);
                uint8_t *dst = in_place ? input.data() + src_offset : out.data() + dst_offset;
                uint8_t iv[16];
                std::memcpy(iv, iv0.data(), 16);
                // CBC in two calls, the chain carried between them.
                const int first = cbc ? blocks / 3 : blocks;
                ek_aes_crypt(ctx.get(), dst, input.data() + src_offset, first, cbc ? iv : nullptr, decrypt);
                // For 100 blocks CBC splits into 33 and 67. ECB passes the full count in the first
                // call, leaving this one with a count of 0.
                ek_aes_crypt(ctx.get(), dst + 16 * first, input.data() + src_offset + 16 * first, blocks - first,
                             cbc ? iv : nullptr, decrypt);
                ASSERT_EQ(std::vector<uint8_t>(dst, dst + length), expected)
                    << key_bits << " bits, cbc " << cbc << ", decrypt " << decrypt << ", " << blocks
                    << " blocks, in place " << in_place;
                if (cbc && blocks) {
                    ASSERT_EQ(std::memcmp(iv, (decrypt ? plain.data() : dst) + length - 16, 16), 0) << blocks;
                }
            }
        }
}

// A context is the same bytes whichever code filled it, so a context keyed
// with one set of kernels serves another (the flags may change in between).
TEST_P(AesKernels, KeyScheduleIsThePortableOne)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 60; ++trial) {
        const int key_bits = 128 + 64 * (trial % 3);
        const int decrypt = (trial / 3) % 2;
        uint8_t key[32];
        for (auto &b : key)
            b = static_cast<uint8_t>(rng());
        Context portable, here;
        // Both records start from the same fill, so bytes that neither setup writes compare equal,
        // while a byte written by just one of them shows up as a difference.
        std::memset(portable.storage.data(), 0xA5, portable.storage.size() * 8);
        std::memset(here.storage.data(), 0xA5, here.storage.size() * 8);
        // With no feature flags the kernel table gets no x86 entries, so this context is keyed by
        // the portable code. The parameter's setting must be applied again before the second init.
        ek_force_cpu_flags(0);
        ASSERT_EQ(ek_aes_init(portable.get(), key, key_bits, decrypt), 0);
        apply_kernel_setting(GetParam());
        ASSERT_EQ(ek_aes_init(here.get(), key, key_bits, decrypt), 0);
        ASSERT_EQ(portable.storage, here.storage) << key_bits << " bits, decrypt " << decrypt;
    }
}

TEST_P(AesKernels, BadKeyLengthsAndEmptyCallsTouchNothing)
{
    Context ctx;
    // 64 bytes, so even the rejected 512-bit length stays within the array.
    const uint8_t key[64] = {1, 2, 3};
    std::memset(ctx.storage.data(), 0x3C, ctx.storage.size() * 8);
    for (int bits : {0, 64, 127, 160, 512, -128})
        EXPECT_EQ(ek_aes_init(ctx.get(), key, bits, 0), -1) << bits;
    EXPECT_EQ(ek_aes_init(ctx.get(), nullptr, 128, 0), -1);
    EXPECT_EQ(ek_aes_init(nullptr, key, 128, 1), -1);
    // Compares whole words with the 0x3C fill: a rejected init must not leave a partly written
    // schedule.
    for (size_t i = 0; i < ctx.storage.size(); ++i)
        EXPECT_EQ(ctx.storage[i], 0x3C3C3C3C3C3C3C3Cull);

    // A valid key first, so that the block count is the sole reason the next two calls do nothing.
    ASSERT_EQ(ek_aes_init(ctx.get(), key, 128, 0), 0);
    uint8_t dst[16], iv[16];
    std::memset(dst, 0x11, 16);
    std::memset(iv, 0x22, 16);
    ek_aes_crypt(ctx.get(), dst, key, 0, iv, 0);
    // A negative count must act like zero; taken as unsigned it would become a huge length.
    ek_aes_crypt(ctx.get(), dst, key, -3, iv, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(dst[i], 0x11);
        EXPECT_EQ(iv[i], 0x22);
    }
}

// The lambda picks the AES entry's name from the kernel table, such as "aesni" or "vaes".
EK_KERNEL_TEST_SUITE(AesKernels, [](const ek::KernelTable &k) { return std::string(k.aes.name()); });

}  // namespace
