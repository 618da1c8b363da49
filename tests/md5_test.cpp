// MD5: the standard test suite under several ways of feeding it, and libcrypto
// over generated messages split at random points.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/md5.h"
#include "crypto_test_util.h"
#include "peer.h"

namespace {

// Feeds MD5 messages in many different splits and compares the hex digests with fixed strings or
// with libcrypto. A streaming run takes a context built from ek_md5_size and goes through init, a
// number of updates and final, while ek_md5_sum does the same work in one call and must agree.
// Random bytes come from fixed seeds, so a failing length or cut comes back on the next run.
struct Context : CallerContext<EKMD5> {
    Context() : CallerContext(ek_md5_size) {}
};

// Feeds message in pieces of the given sizes (cycled), then finishes.
std::string digest_in_pieces(const std::string &message, const std::vector<int> &pieces)
{
    Context ctx;
    ek_md5_init(ctx.get());
    size_t at = 0;
    // An empty message makes no update call at all. The size list must hold at least one entry
    // above zero, otherwise at never advances and the loop does not end.
    for (size_t k = 0; at < message.size(); ++k) {
        // The last piece is cut to what remains: with sizes 0, 3, 61, 64, 7 an 80-byte message is
        // fed as 0, 3, 61 and 16 bytes.
        const int n = std::min<int>(pieces[k % pieces.size()], static_cast<int>(message.size() - at));
        ek_md5_update(ctx.get(), reinterpret_cast<const uint8_t *>(message.data()) + at, n);
        at += static_cast<size_t>(n);
    }
    uint8_t out[16];
    ek_md5_final(ctx.get(), out);
    return hex(out, 16);
}

TEST(Md5, ContextSizeIsTheRecordSize)
{
    EXPECT_EQ(ek_md5_size, 88);
}

TEST(Md5, StandardSuiteInAnySplit)
{
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The first size exceeds every message, so all goes in one call. The others go byte by byte,
    // include an empty update, or fall one byte short of or past the 64-byte block.
    const std::vector<int> splits[] = {{1 << 20}, {1}, {0, 3, 61, 64, 7}, {63}, {65}};
    for (const auto &[message, expected] : suite) {
        for (const auto &pieces : splits)
            EXPECT_EQ(digest_in_pieces(message, pieces), expected) << '"' << message << '"';
        uint8_t out[16];
        ek_md5_sum(out, reinterpret_cast<const uint8_t *>(message.data()), static_cast<int>(message.size()));
        EXPECT_EQ(hex(out, 16), expected);
    }
}

TEST(Md5, MatchesLibcryptoOnGeneratedMessages)
{
    std::mt19937 rng(4);
    // The padding boundaries first, then random lengths.
    std::vector<size_t> lengths = {55, 56, 57, 63, 64, 65, 119, 120, 127, 128};
    for (int n = 0; n < 200; ++n)
        lengths.push_back(rng() % 4000);
    for (size_t length : lengths) {
        std::string message(length, '\0');
        for (char &c : message)
            c = static_cast<char>(rng());
        const peer::Bytes expected = peer::digest("MD5", message);
        // The first size may be 0, but the second is at least 1, which keeps digest_in_pieces
        // moving forward.
        const std::vector<int> pieces = {static_cast<int>(rng() % 200), static_cast<int>(rng() % 70 + 1)};
        EXPECT_EQ(digest_in_pieces(message, pieces), hex(expected.data(), expected.size())) << "length " << length;
    }
}

// Every length over the first blocks from every offset in a word, cut in
// two; then every cut of two lengths into three pieces, so that each number
// of whole blocks is compressed in one call from each position.
TEST(Md5, EveryLengthOffsetAndCutMatchesLibcrypto)
{
    std::mt19937 rng(10);
    std::vector<uint8_t> buffer(400);
    for (auto &b : buffer)
        b = static_cast<uint8_t>(rng());
    const auto expected = [](const uint8_t *message, size_t length) {
        const peer::Bytes out = peer::digest("MD5", {message, length});
        return hex(out.data(), out.size());
    };
    // Needs first <= second <= length, since the differences become the piece lengths.
    const auto cut = [](const uint8_t *message, size_t length, size_t first, size_t second) {
        Context ctx;
        ek_md5_init(ctx.get());
        ek_md5_update(ctx.get(), message, static_cast<int>(first));
        ek_md5_update(ctx.get(), message + first, static_cast<int>(second - first));
        ek_md5_update(ctx.get(), message + second, static_cast<int>(length - second));
        uint8_t out[16];
        ek_md5_final(ctx.get(), out);
        return hex(out, 16);
    };
    for (size_t length = 0; length <= 330; ++length) {
        // Start offsets run from 0 to 7, and no message reaches past byte 334 of the 400.
        const uint8_t *message = buffer.data() + length % 8;
        // Gives a cut from 0 to length, also for length 0. Length 10 gives 370 % 11 = 7. Passing
        // it twice makes the middle update empty.
        const size_t at = (length * 37) % (length + 1);
        ASSERT_EQ(cut(message, length, at, at), expected(message, length)) << "length " << length << ", cut at " << at;
        uint8_t sum[16];
        ek_md5_sum(sum, message, static_cast<int>(length));
        ASSERT_EQ(hex(sum, 16), expected(message, length)) << "length " << length;
    }
    for (size_t length : {size_t{129}, size_t{320}}) {
        const uint8_t *message = buffer.data() + 3;
        const std::string whole = expected(message, length);
        // The three pieces are at / 3, at - at / 3 and the rest, so at = 320 of 320 gives 106, 214
        // and 0 bytes.
        for (size_t at = 0; at <= length; ++at)
            ASSERT_EQ(cut(message, length, at / 3, at), whole) << "length " << length << ", cuts at " << at / 3
                                                                << " and " << at;
    }
}

TEST(Md5, SumMayOverwriteItsInputAndIgnoresEmptyOrNegativeLengths)
{
    uint8_t buf[16];
    for (int i = 0; i < 16; ++i)
        buf[i] = static_cast<uint8_t>(i * 17);
    uint8_t expected[16];
    // The reference digest must be taken first, because the next call overwrites its own input.
    ek_md5_sum(expected, buf, 16);
    ek_md5_sum(buf, buf, 16);
    EXPECT_EQ(std::memcmp(buf, expected, 16), 0);

    Context ctx;
    ek_md5_init(ctx.get());
    // Neither length may add data, so the digest must be that of the empty message.
    ek_md5_update(ctx.get(), buf, 0);
    ek_md5_update(ctx.get(), buf, -5);
    ek_md5_final(ctx.get(), buf);
    EXPECT_EQ(hex(buf, 16), "d41d8cd98f00b204e9800998ecf8427e");
    ek_md5_sum(buf, buf, -1);
    EXPECT_EQ(hex(buf, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
