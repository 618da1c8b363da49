// LZO1X decoding: hand-made streams, streams of an independent compressor
// decoded into buffers with no slack at all, every truncation, corruption, and
// the back-reference copy.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ekutil/lzo.h"
#include "peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    int flags;
    int in_left;
    int out_left;
    Bytes out;  // the bytes written before out_left
};

constexpr size_t guard_size = 16;
constexpr uint8_t guard_byte = 0xA5;

// Decodes from a block of exactly the stream's size, so that the sanitizer
// sees any read past its end, into out_size bytes framed by guard bytes, so
// that a write outside the output fails in a plain build too.
Result decode(const Bytes &stream, int out_size)
{
    std::unique_ptr<uint8_t, decltype(&std::free)> in(
        static_cast<uint8_t *>(std::malloc(stream.empty() ? 1 : stream.size())), &std::free);
    const size_t room = out_size > 0 ? static_cast<size_t>(out_size) : 0;
    Bytes framed(guard_size + room + guard_size, guard_byte);
    uint8_t *out = framed.data() + guard_size;
    if (!stream.empty())
        std::memcpy(in.get(), stream.data(), stream.size());
    int inlen = static_cast<int>(stream.size());
    int outlen = out_size;
    Result r;
    r.flags = ek_lzo1x_decode(out, &outlen, in.get(), &inlen);
    r.in_left = inlen;
    r.out_left = outlen;
    if (out_size > 0 && outlen >= 0 && outlen <= out_size)
        r.out.assign(out, out + (out_size - outlen));
    for (size_t i = 0; i < guard_size; ++i) {
        if (framed[i] != guard_byte || framed[guard_size + room + i] != guard_byte) {
            ADD_FAILURE() << "a byte outside the output was written, output size " << out_size;
            break;
        }
    }
    return r;
}

Bytes repeat(uint8_t byte, size_t n)
{
    return Bytes(n, byte);
}

TEST(Lzo1xDecode, HandMadeStreams)
{
    const Bytes hello{0x16, 'h', 'e', 'l', 'l', 'o', 0x11, 0x00, 0x00};
    Result r = decode(hello, 5);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.in_left, 0);
    EXPECT_EQ(r.out_left, 0);
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), "hello");

    // One literal, a 9-byte match at distance 1, the end marker.
    const Bytes run{0x12, 'a', 0x27, 0x00, 0x00, 0x11, 0x00, 0x00};
    r = decode(run, 10);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out, repeat('a', 10));
    EXPECT_EQ(r.in_left, 0);

    r = decode(run, 9);
    EXPECT_EQ(r.flags, EK_LZO_OUTPUT_FULL);
    EXPECT_EQ(r.out, repeat('a', 9));
    EXPECT_EQ(r.in_left, 2);
    EXPECT_EQ(r.out_left, 0);

    r = decode(run, 20);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out_left, 10);
    EXPECT_EQ(r.out, repeat('a', 10));

    const Bytes far{0x12, 'a', 0x27, 0x00, 0x01, 0x11, 0x00, 0x00};
    r = decode(far, 20);
    EXPECT_EQ(r.flags, EK_LZO_INVALID_BACKREF);
    EXPECT_EQ(r.out, Bytes{'a'});

    // A match at distance 2 after one byte reaches just before the output.
    r = decode({0x12, 'a', 0x44, 0x00, 0x11, 0x00, 0x00}, 20);
    EXPECT_EQ(r.flags, EK_LZO_INVALID_BACKREF);
    EXPECT_EQ(r.out, Bytes{'a'});

    EXPECT_EQ(decode({0x12, 'a', 0x05}, 20).flags, EK_LZO_ERROR);
    EXPECT_EQ(decode({0x12, 'a', 0x12, 0x00, 0x00}, 20).flags, EK_LZO_ERROR);

    r = decode({0x11, 0x00, 0x00}, 4);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.out_left, 4);
    EXPECT_EQ(r.in_left, 0);
}

TEST(Lzo1xDecode, EmptyBuffersLeaveTheCountsAlone)
{
    uint8_t in[3] = {0x11, 0, 0};
    uint8_t out[4];
    struct Case {
        int outlen, inlen, flags;
    } cases[] = {{0, 3, EK_LZO_OUTPUT_FULL},
                 {0, 0, EK_LZO_OUTPUT_FULL | EK_LZO_INPUT_DEPLETED},
                 {-1, -5, EK_LZO_OUTPUT_FULL | EK_LZO_INPUT_DEPLETED},
                 {4, 0, EK_LZO_INPUT_DEPLETED},
                 {4, -1, EK_LZO_INPUT_DEPLETED}};
    for (const Case &c : cases) {
        int outlen = c.outlen, inlen = c.inlen;
        EXPECT_EQ(ek_lzo1x_decode(out, &outlen, in, &inlen), c.flags);
        EXPECT_EQ(outlen, c.outlen);
        EXPECT_EQ(inlen, c.inlen);
    }
}

TEST(Lzo1xDecode, NullArgumentsAreAnErrorAndChangeNothing)
{
    uint8_t in[3] = {0x11, 0, 0};
    uint8_t out[4];
    int outlen = 4, inlen = 3;
    EXPECT_EQ(ek_lzo1x_decode(out, nullptr, in, &inlen), EK_LZO_ERROR);
    EXPECT_EQ(ek_lzo1x_decode(out, &outlen, in, nullptr), EK_LZO_ERROR);
    EXPECT_EQ(ek_lzo1x_decode(nullptr, &outlen, in, &inlen), EK_LZO_ERROR);
    EXPECT_EQ(ek_lzo1x_decode(out, &outlen, nullptr, &inlen), EK_LZO_ERROR);
    EXPECT_EQ(outlen, 4);
    EXPECT_EQ(inlen, 3);
    // Without room or input the early returns come first, whatever the pointers.
    outlen = 0;
    EXPECT_EQ(ek_lzo1x_decode(nullptr, &outlen, in, &inlen), EK_LZO_OUTPUT_FULL);
    inlen = 0;
    outlen = 4;
    EXPECT_EQ(ek_lzo1x_decode(out, &outlen, nullptr, &inlen), EK_LZO_INPUT_DEPLETED);
}

// A stream cut inside its end-of-stream marker is not complete, whatever
// bytes might follow the input.
TEST(Lzo1xDecode, StreamCutInsideTheMarkerIsDepleted)
{
    const Bytes full{0x12, 'a', 0x27, 0x00, 0x00, 0x11, 0x00, 0x00};
    for (size_t cut = 1; cut < full.size(); ++cut) {
        const Result r = decode(Bytes(full.begin(), full.begin() + static_cast<long>(cut)), 10);
        EXPECT_EQ(r.flags, EK_LZO_INPUT_DEPLETED) << "cut at " << cut;
        EXPECT_EQ(r.in_left, 0);
    }
}

TEST(Lzo1xDecode, OverlongLengthFieldIsRejected)
{
    // A literal run whose length field is a run of zero bytes long enough to
    // leave the int range.
    Bytes stream(1 + 8421510, 0x00);
    stream.push_back(0xFF);
    EXPECT_EQ(decode(stream, 64).flags & EK_LZO_ERROR, EK_LZO_ERROR);

    // Just inside the bound it is only a literal run the input cannot supply.
    Bytes shorter(1 + 8421000, 0x00);
    shorter.push_back(0xFF);
    const Result r = decode(shorter, 64);
    EXPECT_EQ(r.flags & EK_LZO_ERROR, 0);
    EXPECT_NE(r.flags & EK_LZO_INPUT_DEPLETED, 0);
}

// Inputs of several kinds, the kinds that exercise different instructions.
std::vector<Bytes> sample_inputs()
{
    std::mt19937 rng(12345);
    std::vector<Bytes> inputs;
    auto random_bytes = [&](size_t n, unsigned alphabet) {
        Bytes b(n);
        for (auto &c : b)
            c = static_cast<uint8_t>(rng() % alphabet);
        return b;
    };
    for (size_t n : {1, 2, 3, 4, 5, 17, 100, 1000, 70000})
        inputs.push_back(random_bytes(n, 256));
    for (size_t n : {50, 3000, 100000})
        inputs.push_back(random_bytes(n, 4));  // short matches at short distances
    inputs.push_back(repeat(0, 200000));       // long runs at distance 1
    Bytes text;
    const char *words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ", "\n"};
    while (text.size() < 150000) {
        const char *w = words[rng() % 9];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    inputs.push_back(text);
    // Mixed: patterns of every short period, random blocks, and repeats of
    // blocks from far back (distances beyond 16 KiB and 48 KiB).
    Bytes mixed;
    for (unsigned period = 1; period < 40; ++period) {
        const Bytes pattern = random_bytes(period, 256);
        for (unsigned k = 0; k < 3 * period + 20; ++k)
            mixed.push_back(pattern[k % period]);
        const Bytes noise = random_bytes(rng() % 50, 256);
        mixed.insert(mixed.end(), noise.begin(), noise.end());
    }
    const Bytes block = random_bytes(3000, 256);
    mixed.insert(mixed.end(), block.begin(), block.end());
    const Bytes filler = random_bytes(40000, 256);
    mixed.insert(mixed.end(), filler.begin(), filler.end());
    mixed.insert(mixed.end(), block.begin(), block.end());
    const Bytes filler2 = random_bytes(60000, 16);
    mixed.insert(mixed.end(), filler2.begin(), filler2.end());
    mixed.insert(mixed.end(), block.begin(), block.end());
    inputs.push_back(mixed);
    return inputs;
}

enum class Compressor { fast, best };

Bytes compress(const Bytes &input, Compressor kind)
{
    return peer::lzo1x_compress(kind == Compressor::fast ? 1 : 999, input);
}

class Lzo1xReference : public ::testing::TestWithParam<Compressor> {};

TEST_P(Lzo1xReference, DecodesIntoExactlySizedBuffers)
{
    for (const Bytes &input : sample_inputs()) {
        const Bytes stream = compress(input, GetParam());
        const Result r = decode(stream, static_cast<int>(input.size()));
        EXPECT_EQ(r.flags, 0) << "size " << input.size();
        EXPECT_EQ(r.in_left, 0);
        EXPECT_EQ(r.out_left, 0);
        EXPECT_TRUE(r.out == input) << "size " << input.size();
    }
}

TEST_P(Lzo1xReference, SmallerOutputGivesAPrefixAndOutputFull)
{
    for (const Bytes &input : sample_inputs()) {
        if (input.size() < 2)
            continue;
        const Bytes stream = compress(input, GetParam());
        for (size_t out_size : {size_t{1}, input.size() / 2, input.size() - 1}) {
            const Result r = decode(stream, static_cast<int>(out_size));
            EXPECT_EQ(r.flags & EK_LZO_OUTPUT_FULL, EK_LZO_OUTPUT_FULL);
            EXPECT_EQ(r.out_left, 0);
            EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), input.begin())) << out_size;
        }
    }
}

TEST_P(Lzo1xReference, EveryTruncationIsDepletedAndKeepsAPrefix)
{
    const std::vector<Bytes> inputs = sample_inputs();
    for (size_t which : {size_t{6}, size_t{9}, inputs.size() - 1}) {
        const Bytes &input = inputs[which];
        const Bytes stream = compress(input, GetParam());
        const size_t step = stream.size() > 4000 ? 7 : 1;
        for (size_t cut = 1; cut < stream.size(); cut += step) {
            const Result r =
                decode(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)), static_cast<int>(input.size()));
            ASSERT_EQ(r.flags, EK_LZO_INPUT_DEPLETED) << "cut at " << cut;
            ASSERT_EQ(r.in_left, 0);
            ASSERT_TRUE(std::equal(r.out.begin(), r.out.end(), input.begin()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compressors, Lzo1xReference, ::testing::Values(Compressor::fast, Compressor::best));

// Damaged and random streams may decode to anything, but only within the
// buffers (the sanitizer checks) and with consistent counts.
TEST(Lzo1xDecode, CorruptStreamsStayInsideTheBuffers)
{
    std::mt19937 rng(777);
    const std::vector<Bytes> inputs = sample_inputs();
    for (int round = 0; round < 3000; ++round) {
        Bytes stream;
        if (round % 3 == 0) {
            stream.resize(1 + rng() % 300);
            for (auto &c : stream)
                c = static_cast<uint8_t>(rng());
        } else {
            const Bytes &input = inputs[rng() % 13];
            stream = compress(input, Compressor::fast);
            for (int flips = 1 + rng() % 4; flips > 0; --flips)
                stream[rng() % stream.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        const int out_size = 1 + static_cast<int>(rng() % 5000);
        const Result r = decode(stream, out_size);
        ASSERT_GE(r.in_left, 0);
        ASSERT_LE(r.in_left, static_cast<int>(stream.size()));
        ASSERT_GE(r.out_left, 0);
        ASSERT_LE(r.out_left, out_size);
    }
}

// ---------------------------------------------------------------- liblzo2
//
// liblzo2's bounds-checked decoder, on the same streams and output sizes. It
// reports one code where ours reports flags, stops before a copy that would
// not fit where ours clamps it, and accepts an end-of-stream marker with any
// length field, but the bytes both write agree, and each of its failures is
// among ours.

void expect_agreement(const Bytes &stream, int out_size)
{
    const Result ours = decode(stream, out_size);
    const peer::Lzo1xDecoded theirs = peer::lzo1x_decompress_safe(stream, static_cast<size_t>(out_size));
    const auto context = [&] {
        return ::testing::Message() << "flags " << ours.flags << ", liblzo2 " << theirs.code << ", stream of "
                                    << stream.size() << " bytes into " << out_size;
    };
    // Ours writes at least what liblzo2 writes, the same bytes, unless it
    // stops at a malformed instruction that liblzo2 decodes on.
    if (ours.out.size() >= theirs.length) {
        ASSERT_EQ(peer::fingerprint(peer::ByteView(ours.out.data(), theirs.length)), theirs.fingerprint)
            << "output differs: " << context();
    } else {
        ASSERT_NE(ours.flags & EK_LZO_ERROR, 0) << "output shorter: " << context();
    }
    if (ours.flags == 0) {
        ASSERT_EQ(theirs.code, ours.in_left == 0 ? peer::lzo_ok : peer::lzo_input_not_consumed) << context();
        ASSERT_EQ(ours.out.size(), theirs.length) << context();
    }
    switch (theirs.code) {
    case peer::lzo_ok:
    case peer::lzo_input_not_consumed:
        // An end-of-stream marker whose length field is not 1 is malformed
        // to us.
        ASSERT_TRUE(ours.flags == 0 || ours.flags == EK_LZO_ERROR) << context();
        ASSERT_EQ(ours.out.size(), theirs.length) << context();
        break;
    case peer::lzo_input_overrun:
        ASSERT_NE(ours.flags & (EK_LZO_INPUT_DEPLETED | EK_LZO_ERROR), 0) << context();
        break;
    case peer::lzo_output_overrun:
        // Where the input runs out within the same copy, ours clamps to the
        // input first.
        ASSERT_NE(ours.flags & (EK_LZO_OUTPUT_FULL | EK_LZO_INPUT_DEPLETED | EK_LZO_ERROR), 0) << context();
        break;
    case peer::lzo_lookbehind_overrun:
        ASSERT_NE(ours.flags & (EK_LZO_INVALID_BACKREF | EK_LZO_ERROR), 0) << context();
        break;
    default:
        ASSERT_NE(ours.flags, 0) << context();
    }
}

// Plain inputs of every length up to a few hundred bytes and some longer
// ones, cut from text, from binary samples with runs, from random bytes and
// from long runs: streams short enough for the careful path alone, and long
// ones whose instructions the fast path takes up to its margins.
std::vector<Bytes> differential_inputs()
{
    std::mt19937 rng(4321);
    const std::vector<Bytes> sources = sample_inputs();
    const Bytes &text = sources[13], &mixed = sources[14], &noise = sources[8], &runs = sources[12];
    std::vector<Bytes> inputs;
    auto cut = [&](const Bytes &source, size_t n) {
        const size_t at = rng() % (source.size() - n);
        inputs.emplace_back(source.begin() + static_cast<long>(at), source.begin() + static_cast<long>(at + n));
    };
    for (size_t n = 1; n <= 300; ++n)
        cut(n % 2 ? text : mixed, n);
    for (size_t n : {301, 400, 555, 1000, 1024, 2047, 4096, 10000, 60000})
        for (const Bytes *source : {&text, &mixed, &noise, &runs})
            cut(*source, n);
    return inputs;
}

TEST(Lzo1xAgainstLiblzo2, ValidStreamsAtEveryOutputSize)
{
    for (Compressor kind : {Compressor::fast, Compressor::best}) {
        for (const Bytes &input : differential_inputs()) {
            const Bytes stream = compress(input, kind);
            const int n = static_cast<int>(input.size());
            for (int out_size : {n, n + 1, n + 100, n - 1, n / 2, 1}) {
                if (out_size < 1)
                    continue;
                expect_agreement(stream, out_size);
                if (HasFatalFailure())
                    return;
            }
            const Result r = decode(stream, n);
            ASSERT_EQ(r.flags, 0);
            ASSERT_TRUE(r.out == input) << "size " << n;
        }
    }
}

TEST(Lzo1xAgainstLiblzo2, TruncatedCorruptAndRandomStreams)
{
    std::mt19937 rng(2718);
    const std::vector<Bytes> inputs = differential_inputs();
    for (int round = 0; round < 8000; ++round) {
        const Bytes &input = inputs[rng() % inputs.size()];
        Bytes stream = compress(input, round % 4 == 3 ? Compressor::best : Compressor::fast);
        switch (round % 4) {
        case 0:
            stream.resize(1 + rng() % stream.size());
            break;
        case 1:
            for (int flips = 1 + rng() % 3; flips > 0; --flips)
                stream[rng() % stream.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 2:
            for (auto &c : stream)
                if (rng() % 40 == 0)
                    c = static_cast<uint8_t>(rng());
            break;
        default:
            for (auto &c : stream)
                c = static_cast<uint8_t>(rng());
        }
        const int n = static_cast<int>(input.size());
        expect_agreement(stream, rng() % 2 ? n : 1 + static_cast<int>(rng() % (2 * input.size())));
        if (HasFatalFailure())
            return;
    }
}

// A length field of zero bytes at the bound, once where only the careful
// path runs (a small output) and once where the fast path meets it first.
TEST(Lzo1xDecode, LengthFieldAtTheBoundOnBothPaths)
{
    constexpr size_t most_zeros = (INT32_MAX - 255 - 31 - 3) / 255;
    for (int out_size : {64, 4096}) {
        for (size_t zeros : {most_zeros, most_zeros + 1}) {
            Bytes stream(1 + zeros, 0x00);
            stream.push_back(0xFF);
            stream.insert(stream.end(), 64, 'x');
            const Result r = decode(stream, out_size);
            if (zeros > most_zeros) {
                EXPECT_EQ(r.flags, EK_LZO_ERROR) << out_size;
            } else {
                // A run longer than the input: the 64 bytes that are there.
                EXPECT_EQ(r.flags, EK_LZO_INPUT_DEPLETED) << out_size;
                EXPECT_EQ(r.out, Bytes(64, 'x')) << out_size;
            }
        }
    }
}

// Length bytes that run up to the end of the input, with room enough in the
// output for the fast path even after the long length they give: the operand
// or literals they announce are not all there, and nothing past the input is
// read (the sanitizer checks).
TEST(Lzo1xDecode, LengthBytesUpToTheEndOfTheInput)
{
    const struct {
        Bytes head;
        bool literal_run;
    } cases[] = {
        {{0x00}, true},               // literal run
        {{0x12, 'a', 0x20}, false},   // match with a 31-mask length
        {{0x12, 'a', 0x10}, false},   // match with a 7-mask length
    };
    for (const auto &c : cases) {
        for (size_t zeros : {0, 1, 30, 31, 32, 40, 100}) {
            for (const Bytes &tail : {Bytes{}, Bytes{0x05}}) {
                Bytes stream = c.head;
                stream.insert(stream.end(), zeros, 0x00);
                stream.push_back(0x01);
                stream.insert(stream.end(), tail.begin(), tail.end());
                const Result r = decode(stream, 1 << 20);
                EXPECT_EQ(r.flags, EK_LZO_INPUT_DEPLETED) << int{c.head.back()} << " with " << zeros << " zeros";
                EXPECT_EQ(r.in_left, 0);
                EXPECT_EQ(r.out, c.literal_run ? tail : Bytes{'a'});
            }
        }
    }
}

// The reference: one byte at a time.
void backref_reference(uint8_t *dst, int back, int cnt)
{
    for (int k = 0; k < cnt; ++k)
        dst[k] = dst[k - back];
}

TEST(MemcpyBackptr, MatchesByteByByteCopyAndWritesExactlyCnt)
{
    std::mt19937 rng(99);
    for (int back = 1; back <= 40; ++back) {
        for (int cnt = 0; cnt <= 300; cnt += (cnt < 40 ? 1 : 13)) {
            // back + cnt bytes and guard bytes after them: a write past
            // dst + cnt shows in the comparison.
            const size_t size = static_cast<size_t>(back + cnt);
            std::vector<uint8_t> expected(size + guard_size, guard_byte);
            for (size_t i = 0; i < size; ++i)
                expected[i] = static_cast<uint8_t>(rng());
            std::vector<uint8_t> got = expected;
            backref_reference(expected.data() + back, back, cnt);
            ek_memcpy_backptr(got.data() + back, back, cnt);
            ASSERT_EQ(got, expected) << "back " << back << " cnt " << cnt;
        }
    }
}

TEST(MemcpyBackptr, RepeatsThePattern)
{
    uint8_t buf[3 + 100 + 1] = {'x', 'y', 'z'};
    buf[103] = 0xEE;
    ek_memcpy_backptr(buf + 3, 3, 100);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(buf[3 + k], "xyz"[k % 3]);
    EXPECT_EQ(buf[103], 0xEE);

    uint8_t pair[2 + 13 + 2] = {'a', 'b'};
    pair[15] = pair[16] = 0xEE;
    ek_memcpy_backptr(pair + 2, 2, 13);
    for (int k = 0; k < 13; ++k)
        ASSERT_EQ(pair[2 + k], "ab"[k % 2]);
    EXPECT_EQ(pair[15], 0xEE);

    uint8_t fill[6] = {7, 0, 0, 0, 0, 0xEE};
    ek_memcpy_backptr(fill + 1, 1, 4);
    EXPECT_EQ(std::memcmp(fill, "\x07\x07\x07\x07\x07\xEE", 6), 0);
}

}  // namespace
