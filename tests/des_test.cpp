// DES and triple DES: published answers, libcrypto (its legacy provider for
// single DES) over generated keys and data, chaining and the CBC-MAC.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ekutil/des.h"
#include "crypto_test_util.h"
#include "peer.h"

namespace {

// Runs the same input through libcrypto, whose output the tests take as the right answer for
// ek_des_crypt. The mode follows from iv alone: a null iv picks ECB and passes an empty IV, any
// other picks CBC and reads 8 bytes. key must hold 24 bytes when triple is set and 8 otherwise, so
// a caller may pass a 24-byte buffer for both.
std::vector<uint8_t> peer_crypt(const uint8_t *key, bool triple, const uint8_t *iv, const std::vector<uint8_t> &in,
                                bool decrypt)
{
    return peer::cipher(triple ? (iv ? "DES-EDE3-CBC" : "DES-EDE3-ECB") : (iv ? "DES-CBC" : "DES-ECB"),
                        {key, triple ? 24u : 8u}, {iv, iv ? 8u : 0u}, in, decrypt);
}

// Most significant byte first: i = 0 shifts by 56, so 0x0123456789ABCDEF puts 0x01 in p[0] and
// 0xEF in p[7]. Keys and blocks can then be written as the 64-bit numbers that published vectors
// use.
void put_be64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

uint64_t get_be64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// One block in ECB, since the iv is null, with b as both source and destination. The init check is
// an EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
uint64_t encrypt_one(uint64_t key, uint64_t block, bool decrypt = false)
{
    uint8_t k[8], b[8];
    put_be64(k, key);
    put_be64(b, block);
    EKDES ctx;
    EXPECT_EQ(ek_des_init(&ctx, k, 64), 0);
    ek_des_crypt(&ctx, b, b, 1, nullptr, decrypt);
    return get_be64(b);
}

TEST(Des, PublishedAnswers)
{
    struct Case {
        uint64_t key, plaintext, ciphertext;
    };
    const Case cases[] = {
        {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
        {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
        {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
        {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
        {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},  // "Now is t"
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encrypt_one(c.key, c.plaintext), c.ciphertext) << std::hex << c.key;
        EXPECT_EQ(encrypt_one(c.key, c.ciphertext, true), c.plaintext) << std::hex << c.key;
        // Parity bits are ignored.
        EXPECT_EQ(encrypt_one(c.key ^ 0x0101010101010101, c.plaintext), c.ciphertext);
    }
}

TEST(Des, KnownAnswerSweepsMatchLibcrypto)
{
    // Variable plaintext under the all-parity key, and every single
    // non-parity key bit under the zero plaintext.
    for (int bit = 0; bit < 64; ++bit) {
        uint8_t key[8];
        put_be64(key, 0x0101010101010101);
        std::vector<uint8_t> block(8);
        // Bit 0 is the top bit, 0x8000000000000000, and bit 63 is the value 1.
        put_be64(block.data(), uint64_t{1} << (63 - bit));
        EXPECT_EQ(encrypt_one(0x0101010101010101, uint64_t{1} << (63 - bit)),
                  get_be64(peer_crypt(key, false, nullptr, block, false).data()));
        // Bits 7, 15, ... 63 are the low bits of the key bytes, already set in 0x0101010101010101,
        // so OR-ing them in would repeat the base key. That leaves 56 keys.
        if (bit % 8 == 7)
            continue;
        const uint64_t k = 0x0101010101010101 | (uint64_t{1} << (63 - bit));
        put_be64(key, k);
        EXPECT_EQ(encrypt_one(k, 0), get_be64(peer_crypt(key, false, nullptr, std::vector<uint8_t>(8), false).data()));
    }
}

TEST(Des, MatchesLibcryptoInEveryModeDirectionAndPlacement)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 96; ++trial) {
        // The low four bits of trial choose the case, so 96 trials run each of the 16 combinations
        // six times. Trial 5 (binary 0101) is triple DES, ECB, decrypting, out of place.
        const bool triple = trial % 2, cbc = (trial / 2) % 2, decrypt = (trial / 4) % 2, in_place = (trial / 8) % 2;
        uint8_t key[24], iv0[8];
        for (auto &b : key)
            b = static_cast<uint8_t>(rng());
        for (auto &b : iv0)
            b = static_cast<uint8_t>(rng());
        const int blocks = static_cast<int>(rng() % 100);
        std::vector<uint8_t> input(static_cast<size_t>(blocks) * 8);
        for (auto &b : input)
            b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> expected = peer_crypt(key, triple, cbc ? iv0 : nullptr, input, decrypt);

        EKDES ctx;
        ASSERT_EQ(ek_des_init(&ctx, key, triple ? 192 : 64), 0);
        EXPECT_EQ(ctx.triple_des, triple ? 1 : 0);
        uint8_t iv[8];
        std::memcpy(iv, iv0, 8);
        // input stays unmodified because an in-place run overwrites buf, and the IV check below
        // still needs the original ciphertext when decrypting.
        std::vector<uint8_t> buf = input, out(input.size());
        uint8_t *dst = in_place ? buf.data() : out.data();
        // The cut falls anywhere from 0 to blocks, so either call may get no blocks. In CBC the
        // second call continues from the iv the first one left behind.
        const int first = static_cast<int>(rng() % (blocks + 1));
        ek_des_crypt(&ctx, dst, buf.data(), first, cbc ? iv : nullptr, decrypt);
        ek_des_crypt(&ctx, dst + 8 * first, buf.data() + 8 * first, blocks - first, cbc ? iv : nullptr, decrypt);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + input.size()), expected)
            << "triple " << triple << " cbc " << cbc << " decrypt " << decrypt << " in place " << in_place;
        // After CBC the iv holds the last ciphertext block, which is in the input when decrypting
        // and in the output when encrypting. With no blocks, size() - 8 would wrap around.
        if (cbc && blocks) {
            EXPECT_EQ(std::memcmp(iv, (decrypt ? input.data() : dst) + input.size() - 8, 8), 0);
        }
    }
}

// Triple DES encrypts, decrypts and encrypts again, so with three equal keys the first two steps
// cancel and one single DES encryption remains.
TEST(Des, TripleKeyOfOneKeyIsSingleDes)
{
    const uint8_t single[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    uint8_t triple[24];
    for (int i = 0; i < 3; ++i)
        std::memcpy(triple + 8 * i, single, 8);
    EKDES a, b;
    ASSERT_EQ(ek_des_init(&a, single, 64), 0);
    ASSERT_EQ(ek_des_init(&b, triple, 192), 0);
    // Each call updates its iv, so the two contexts need separate copies with the same start.
    uint8_t data[32], x[32], y[32], iv_x[8] = {9}, iv_y[8] = {9};
    for (int i = 0; i < 32; ++i)
        data[i] = static_cast<uint8_t>(i * 29);
    ek_des_crypt(&a, x, data, 4, iv_x, 0);
    ek_des_crypt(&b, y, data, 4, iv_y, 0);
    EXPECT_EQ(std::memcmp(x, y, 32), 0);
    EXPECT_EQ(std::memcmp(iv_x, iv_y, 8), 0);
}

TEST(Des, MacAndZeroSource)
{
    const uint8_t key[8] = {1, 35, 69, 103, 137, 171, 205, 239};
    EKDES ctx;
    ASSERT_EQ(ek_des_init(&ctx, key, 64), 0);
    uint8_t data[40];
    for (int i = 0; i < 40; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);

    // The MAC chains from a zero IV, which leaves the first block unchanged by the XOR, so over
    // one block it equals plain ECB.
    uint8_t mac[8], ecb[8];
    ek_des_mac(&ctx, mac, data, 1);
    ek_des_crypt(&ctx, ecb, data, 1, nullptr, 0);
    EXPECT_EQ(std::memcmp(mac, ecb, 8), 0);

    // Over five blocks the MAC is the last CBC ciphertext block under a zero IV, bytes 32 to 39.
    uint8_t cbc[40], iv[8] = {};
    ek_des_mac(&ctx, mac, data, 5);
    ek_des_crypt(&ctx, cbc, data, 5, iv, 0);
    EXPECT_EQ(std::memcmp(mac, cbc + 32, 8), 0);

    // A null source stands for blocks of zeros, in ek_des_crypt and ek_des_mac alike.
    const uint8_t zeros[24] = {};
    uint8_t from_null[24], from_zeros[24];
    ek_des_crypt(&ctx, from_null, nullptr, 3, nullptr, 0);
    ek_des_crypt(&ctx, from_zeros, zeros, 3, nullptr, 0);
    EXPECT_EQ(std::memcmp(from_null, from_zeros, 24), 0);
    ek_des_mac(&ctx, mac, nullptr, 3);
    ek_des_mac(&ctx, ecb, zeros, 3);
    EXPECT_EQ(std::memcmp(mac, ecb, 8), 0);
}

TEST(Des, BadArgumentsTouchNothing)
{
    EKDES ctx;
    // A known fill in every byte shows any write by a rejected init, including a partial one.
    std::memset(&ctx, 0x77, sizeof(ctx));
    // 32 bytes cover the largest size tried, 256 bits. The same zeros later serve as source data.
    const uint8_t key[32] = {};
    for (int bits : {0, 56, 128, 168, 256, -64})
        EXPECT_EQ(ek_des_init(&ctx, key, bits), -1) << bits;
    EXPECT_EQ(ek_des_init(&ctx, nullptr, 64), -1);
    EXPECT_EQ(ek_des_init(nullptr, key, 192), -1);
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(&ctx);
    for (size_t i = 0; i < sizeof(ctx); ++i)
        ASSERT_EQ(raw[i], 0x77);

    // The context needs a valid key from here on, so that only the block count is at fault in the
    // calls below.
    ASSERT_EQ(ek_des_init(&ctx, key, 64), 0);
    uint8_t dst[8], iv[8], mac[8];
    std::memset(dst, 0x11, 8);
    std::memset(iv, 0x22, 8);
    std::memset(mac, 0x33, 8);
    // Zero and negative block counts must leave the output, the iv and the MAC as they were.
    ek_des_crypt(&ctx, dst, key, 0, iv, 0);
    ek_des_crypt(&ctx, dst, key, -1, iv, 1);
    ek_des_mac(&ctx, mac, key, -2);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dst[i], 0x11);
        EXPECT_EQ(iv[i], 0x22);
        EXPECT_EQ(mac[i], 0x33);
    }
}

}  // namespace
