// RC4: published keystreams, libcrypto's legacy provider over generated
// keys and messages split at random points, and the argument checks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/rc4.h"
#include "crypto_test_util.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

// Checks an RC4 implementation against fixed keystreams and ciphertexts, and against libcrypto for
// generated keys. The peer enciphers zero bytes here, and since RC4 only XORs its keystream into
// the data, the result is the bare keystream to compare with. A context is set up once from a key
// whose length is given in bits, then advanced by successive crypt calls, so split messages also
// test the state carried between calls. The last tests cover long keys and arguments that must
// leave the context and the output unchanged.
std::vector<uint8_t> peer_keystream(const std::vector<uint8_t> &key, size_t length)
{
    return peer::cipher("RC4", key, {nullptr, 0}, std::vector<uint8_t>(length), false);
}

TEST(Rc4, PublishedKeystreamsAndMessages)
{
    struct Stream {
        const char *key;
        size_t offset;
        const char *bytes;
    };
    const Stream streams[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const Stream &s : streams) {
        const std::vector<uint8_t> key = unhex(s.key), expected = unhex(s.bytes);
        EKRC4 ctx;
        ASSERT_EQ(ek_rc4_init(&ctx, key.data(), static_cast<int>(key.size() * 8)), 0);
        // After init the indices already stand at the first output byte: x has gone from 0 to 1,
        // and y has had state[1] added to its starting 0.
        EXPECT_EQ(ctx.x, 1);
        EXPECT_EQ(ctx.y, ctx.state[1]);
        std::vector<uint8_t> out(s.offset + expected.size());
        // A null source writes the keystream itself. For offset 16 this makes 32 bytes, of which
        // the last 16 are compared.
        ek_rc4_crypt(&ctx, out.data(), nullptr, static_cast<int>(out.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + static_cast<long>(s.offset), out.end()), expected) << s.key;
    }
    struct Message {
        const char *key, *plaintext, *ciphertext;
    };
    const Message messages[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Message &m : messages) {
        EKRC4 ctx;
        ASSERT_EQ(ek_rc4_init(&ctx, reinterpret_cast<const uint8_t *>(m.key), static_cast<int>(8 * strlen(m.key))), 0);
        std::vector<uint8_t> buf(m.plaintext, m.plaintext + strlen(m.plaintext));
        ek_rc4_crypt(&ctx, buf.data(), buf.data(), static_cast<int>(buf.size()));
        EXPECT_EQ(buf, unhex(m.ciphertext)) << m.key;
    }
}

// A fixture class of its own, because googletest does not let TEST and TEST_P share one suite
// name.
class Rc4Kernels : public KernelTest {};

TEST_P(Rc4Kernels, MatchesLibcryptoForAnyKeyLengthAndSplit)
{
    std::mt19937 rng(8);
    for (int trial = 0; trial < 150; ++trial) {
        // The first four trials pin the shortest and longest distinct key lengths, 255 and a
        // 5-byte key; later ones draw from 1 to 256.
        const size_t key_length = trial < 4 ? std::vector<size_t>{1, 255, 256, 5}[trial] : 1 + rng() % 256;
        std::vector<uint8_t> key(key_length);
        for (auto &b : key)
            b = static_cast<uint8_t>(rng());
        const size_t length = rng() % 5000;
        std::vector<uint8_t> message(length);
        for (auto &b : message)
            b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> keystream = peer_keystream(key, length);

        EKRC4 ctx;
        ASSERT_EQ(ek_rc4_init(&ctx, key.data(), static_cast<int>(key_length * 8)), 0);
        std::vector<uint8_t> out(length);
        // Pieces of random size (short and long calls take different
        // paths), some encrypted in place, some written bare.
        const size_t longest_piece = trial % 2 ? 300 : 3000;
        for (size_t at = 0; at < length;) {
            // n may be 0, which leaves at where it was and goes round again, so empty calls
            // between pieces must not advance the keystream.
            const size_t n = std::min(length - at, static_cast<size_t>(rng() % longest_piece));
            // Mode 0 reads from a separate buffer, mode 1 works in place, and mode 2 takes bare
            // keystream and XORs the message in by hand. They are mixed within one message, so
            // they must advance the context alike.
            const int mode = static_cast<int>(rng() % 3);
            if (mode == 0) {
                ek_rc4_crypt(&ctx, out.data() + at, message.data() + at, static_cast<int>(n));
            } else if (mode == 1) {
                std::memcpy(out.data() + at, message.data() + at, n);
                ek_rc4_crypt(&ctx, out.data() + at, out.data() + at, static_cast<int>(n));
            } else {
                ek_rc4_crypt(&ctx, out.data() + at, nullptr, static_cast<int>(n));
                for (size_t k = at; k < at + n; ++k)
                    out[k] ^= message[k];
            }
            at += n;
        }
        // The peer's keystream came from one call over the full length, so a state error at a
        // piece boundary shows as a mismatch from about that byte on.
        for (size_t k = 0; k < length; ++k)
            ASSERT_EQ(out[k], message[k] ^ keystream[k]) << "key length " << key_length << " byte " << k;
    }
}

EK_KERNEL_TEST_SUITE(Rc4Kernels, [](const ek::KernelTable &k) { return std::string(k.rc4.name()); });

// Key setup makes 256 steps, one key byte each, so bytes from index 256 on are never reached. The
// whole contexts are compared, not just their output.
TEST(Rc4, KeysBeyond256BytesUseTheirFirst256)
{
    std::vector<uint8_t> key(300);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 31 + 7);
    EKRC4 a, b;
    ASSERT_EQ(ek_rc4_init(&a, key.data(), 300 * 8), 0);
    ASSERT_EQ(ek_rc4_init(&b, key.data(), 256 * 8), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(Rc4, BadArgumentsTouchNothing)
{
    EKRC4 ctx;
    // The fill pattern makes a partial write by a rejected init visible: bit counts that are not
    // positive multiples of 8 must fail before anything is stored.
    std::memset(&ctx, 0x5C, sizeof(ctx));
    const uint8_t key[4] = {1, 2, 3, 4};
    for (int bits : {12, 0, -8, -1, 7})
        EXPECT_EQ(ek_rc4_init(&ctx, key, bits), -1) << bits;
    EXPECT_EQ(ek_rc4_init(&ctx, nullptr, 8), -1);
    EXPECT_EQ(ek_rc4_init(nullptr, key, 8), -1);
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(&ctx);
    for (size_t i = 0; i < sizeof(ctx); ++i)
        ASSERT_EQ(raw[i], 0x5C);

    ASSERT_EQ(ek_rc4_init(&ctx, key, 8), 0);
    const EKRC4 before = ctx;
    uint8_t dst[4] = {9, 9, 9, 9};
    // Zero and negative lengths must neither advance the context nor write to dst.
    ek_rc4_crypt(&ctx, dst, key, 0);
    ek_rc4_crypt(&ctx, dst, key, -4);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
    for (uint8_t d : dst)
        EXPECT_EQ(d, 9);
}

}  // namespace
