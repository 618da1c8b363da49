// SHA-1, SHA-224 and SHA-256: the standard example messages in any division
// into updates, and libcrypto over generated messages.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/cpu.h"
#include "ekutil/sha.h"
#include "crypto_test_util.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

// Runs SHA-1, SHA-224 and SHA-256 over fixed examples and generated messages, and compares the
// digests with known values or with libcrypto. Two helpers carry most of the work: one feeds a
// message in a repeating pattern of piece sizes, the other cuts it at given positions. Both take a
// new context through init, updates and final, and return the digest as hex. Since the division
// into updates must not affect the digest, varying it exercises the buffering of partial blocks
// and the direct handling of whole ones.
class ShaKernels : public KernelTest {};

// The context size is a value the library reports at run time, so storage is requested by that
// size and not declared as an EKSHA object.
struct Context : CallerContext<EKSHA> {
    Context() : CallerContext(ek_sha_size) {}
};

// The digest of message fed in pieces of the given sizes (cycled); checks
// that final writes exactly bits / 8 bytes.
std::string digest_in_pieces(int bits, const std::string &message, const std::vector<size_t> &pieces)
{
    Context ctx;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so needs a void
    // function.
    EXPECT_EQ(ek_sha_init(ctx.get(), bits), 0);
    size_t at = 0;
    // The sizes repeat until the message is used up. Zeros are allowed, but at least one size must
    // be positive or the loop never ends.
    for (size_t k = 0; at < message.size(); ++k) {
        const size_t n = std::min(pieces[k % pieces.size()], message.size() - at);
        ek_sha_update(ctx.get(), reinterpret_cast<const uint8_t *>(message.data()) + at, static_cast<unsigned>(n));
        at += n;
    }
    // Longer than the largest digest of 32 bytes, so at least 8 guard bytes follow even for
    // SHA-256.
    uint8_t out[40];
    std::memset(out, 0xEE, sizeof(out));
    ek_sha_final(ctx.get(), out);
    for (size_t i = static_cast<size_t>(bits / 8); i < sizeof(out); ++i)
        EXPECT_EQ(out[i], 0xEE) << "final wrote past the digest of " << bits << " bits";
    return hex(out, static_cast<size_t>(bits / 8));
}

const char *peer_name(int bits)
{
    return bits == 160 ? "SHA1" : bits == 224 ? "SHA224" : "SHA256";
}

TEST(Sha, ContextSizeIsTheRecordSize)
{
    EXPECT_EQ(ek_sha_size, 120);
}

TEST_P(ShaKernels, StandardExamplesInAnyDivision)
{
    const std::string abc = "abc";
    // 56 bytes: with the mandatory padding byte and the 8-byte length this comes to 65, one more
    // than a block, so final has to process a second block.
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // A million bytes is exactly 15625 blocks of 64, so the padding falls into a block of its own.
    const std::string million(1000000, 'a');
    struct Case {
        int bits;
        const std::string *message;
        const char *digest;
    };
    const Case cases[] = {
        {160, &abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {160, &two_blocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {160, &million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {224, &abc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {224, &two_blocks, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
        {224, &million, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
        {256, &abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {256, &two_blocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {256, &million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // SIZE_MAX is clipped to the message length and gives a single update. 3 and 61 together fill
    // one block before a whole one arrives, 63 moves the block boundary through the pieces, and
    // 1000 and 129 span several blocks with a remainder.
    const std::vector<size_t> divisions[] = {{SIZE_MAX}, {1}, {3, 61, 64, 7, 0}, {63}, {1000, 129}};
    for (const Case &c : cases)
        for (const auto &pieces : divisions) {
            if (pieces[0] == 1 && c.message->size() > 1000)
                continue;  // a million one-byte updates add nothing the others miss
            EXPECT_EQ(digest_in_pieces(c.bits, *c.message, pieces), c.digest)
                << c.bits << " bits, " << c.message->size() << " bytes";
        }
}

TEST_P(ShaKernels, MatchesLibcryptoOnGeneratedMessages)
{
    std::mt19937 rng(5);
    // Lengths around the padding limits: 55 is the longest message whose padding fits the same
    // block, 56 the first that needs another, and 119 and 120 repeat this one block later.
    std::vector<size_t> lengths = {55, 56, 57, 63, 64, 65, 119, 120, 128};
    for (int n = 0; n < 150; ++n)
        lengths.push_back(rng() % 4000);
    for (size_t length : lengths) {
        std::string message(length, '\0');
        for (char &c : message)
            c = static_cast<char>(rng());
        // The middle size is at least 1, so the pattern always moves forward even when the other
        // two are 0.
        const std::vector<size_t> pieces = {rng() % 200, rng() % 70 + 1, rng() % 300};
        for (int bits : {160, 224, 256}) {
            const peer::Bytes expected = peer::digest(peer_name(bits), message);
            EXPECT_EQ(digest_in_pieces(bits, message, pieces), hex(expected.data(), expected.size()))
                << bits << " bits, length " << length;
        }
    }
}

// The digest of message[0, length) fed as the pieces that the cut points
// make, through a fresh context.
std::string digest_cut(int bits, const uint8_t *message, size_t length, std::initializer_list<size_t> cuts)
{
    Context ctx;
    EXPECT_EQ(ek_sha_init(ctx.get(), bits), 0);
    size_t at = 0;
    // Cuts must be in ascending order and no greater than length, since cut - at is unsigned.
    // Equal cuts give an empty update.
    for (size_t cut : cuts) {
        ek_sha_update(ctx.get(), message + at, static_cast<unsigned>(cut - at));
        at = cut;
    }
    ek_sha_update(ctx.get(), message + at, static_cast<unsigned>(length - at));
    uint8_t out[32];
    ek_sha_final(ctx.get(), out);
    return hex(out, static_cast<size_t>(bits / 8));
}

// Every length over the first blocks from every offset in a word, cut in
// two; then every cut of a few lengths into three pieces, so that each
// number of blocks is compressed in one call from each position.
TEST_P(ShaKernels, EveryLengthOffsetAndCutMatchesLibcrypto)
{
    std::mt19937 rng(9);
    // The furthest read ends at byte 334, for length 327 at offset 7, so 400 bytes cover every
    // case below.
    std::vector<uint8_t> buffer(400);
    for (auto &b : buffer)
        b = static_cast<uint8_t>(rng());
    for (int bits : {160, 224, 256}) {
        const auto expected = [&](const uint8_t *message, size_t length) {
            const peer::Bytes out = peer::digest(peer_name(bits), {message, length});
            return hex(out.data(), out.size());
        };
        for (size_t length = 0; length <= 330; ++length) {
            const uint8_t *message = buffer.data() + length % 8;
            // The remainder lies between 0 and length, so the cut is always valid. From length 36
            // on it equals length - 36: for 100, 3700 % 101 is 64. The cut thus moves through
            // every position in a block as the length grows.
            const size_t cut = (length * 37) % (length + 1);
            ASSERT_EQ(digest_cut(bits, message, length, {cut}), expected(message, length))
                << bits << " bits, length " << length << ", cut at " << cut;
        }
        // 129 is two blocks and one byte, 320 exactly five blocks. The fixed offset of 3 keeps the
        // data off word boundaries.
        for (size_t length : {size_t{129}, size_t{320}}) {
            const uint8_t *message = buffer.data() + 3;
            const std::string whole = expected(message, length);
            // cut / 3 never exceeds cut, which keeps the order digest_cut needs. With length 129
            // and cut 128 the pieces are 42, 86 and 1 bytes.
            for (size_t cut = 0; cut <= length; ++cut)
                ASSERT_EQ(digest_cut(bits, message, length, {cut / 3, cut}), whole)
                    << bits << " bits, length " << length << ", cuts at " << cut / 3 << " and " << cut;
        }
    }
}

TEST(Sha, EmptyUpdatesAreNotReadAndChangeNothing)
{
    Context ctx;
    ASSERT_EQ(ek_sha_init(ctx.get(), 256), 0);
    ek_sha_update(ctx.get(), nullptr, 0);
    ek_sha_update(ctx.get(), reinterpret_cast<const uint8_t *>("ab"), 2);
    // This empty update comes while two bytes are buffered, so it also shows that a partial block
    // survives it; the digest must still be that of "abc".
    ek_sha_update(ctx.get(), nullptr, 0);
    ek_sha_update(ctx.get(), reinterpret_cast<const uint8_t *>("c"), 1);
    uint8_t out[32];
    ek_sha_final(ctx.get(), out);
    EXPECT_EQ(hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha, RejectsOtherLengths)
{
    Context ctx;
    // 384 and 512 are real SHA-2 lengths but not offered here, and 159 and 161 show that nothing
    // is rounded to a supported size.
    for (int bits : {0, 128, 159, 161, 384, 512, -256})
        EXPECT_EQ(ek_sha_init(ctx.get(), bits), -1) << bits;
    EXPECT_EQ(ek_sha_init(nullptr, 256), -1);
}

// The label joins two names because SHA-1 and SHA-256 are separate entries in the kernel table and
// this suite uses both.
EK_KERNEL_TEST_SUITE(ShaKernels,
                     [](const ek::KernelTable &k) { return std::string(k.sha1.name()) + "/" + k.sha256.name(); });

}  // namespace
