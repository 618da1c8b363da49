// Base64 against an independent encoder, and the decoder's edge cases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/base64.h"
#include "guard_pages.h"
#include "kernel_fixture.h"
#include "peer.h"

namespace {

std::string reference_encode(const std::vector<uint8_t> &in)
{
    return peer::base64(in);
}

// size bytes of room between two runs of guard bytes, so that a write past
// either end shows in a plain build too, starting offset bytes past a 64-byte
// boundary.
class Guarded {
public:
    explicit Guarded(size_t size, size_t offset = 0)
        : size_(size), offset_(offset % 64), bytes_(guard + 63 + size + guard, filler)
    {
    }
    uint8_t *data() { return bytes_.data() + start(); }
    char *text() { return reinterpret_cast<char *>(data()); }
    int size() const { return static_cast<int>(size_); }
    bool intact() const
    {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if ((i < start() || i >= start() + size_) && bytes_[i] != filler)
                return false;
        return true;
    }

private:
    static constexpr size_t guard = 16;
    static constexpr uint8_t filler = 0xA5;
    size_t start() const
    {
        const size_t first = reinterpret_cast<uintptr_t>(bytes_.data() + guard) % 64;
        return guard + (64 + offset_ - first) % 64;
    }
    size_t size_, offset_;
    std::vector<uint8_t> bytes_;
};

TEST(Base64, RoundTripsOfEveryLengthMatchTheReference)
{
    std::mt19937 rng(2024);
    for (int n = 0; n <= 400; ++n) {
        std::vector<uint8_t> in(static_cast<size_t>(n));
        for (auto &b : in)
            b = static_cast<uint8_t>(rng());
        const std::string expected = reference_encode(in);

        Guarded text(EK_BASE64_SIZE(n));
        ASSERT_EQ(ek_base64_encode(text.text(), text.size(), in.data(), n), text.text());
        ASSERT_EQ(std::string(text.text()), expected) << n;
        ASSERT_TRUE(text.intact()) << n;

        // Exactly the room the bytes need, with and without padding.
        std::string unpadded(text.text());
        while (!unpadded.empty() && unpadded.back() == '=')
            unpadded.pop_back();
        for (const char *encoded : {static_cast<const char *>(text.text()), unpadded.c_str()}) {
            Guarded back(static_cast<size_t>(n));
            ASSERT_EQ(ek_base64_decode(back.data(), encoded, n), n) << encoded;
            ASSERT_TRUE(std::equal(in.begin(), in.end(), back.data())) << n;
            ASSERT_TRUE(back.intact()) << n;
        }

        // A short output keeps the prefix that fits, for every room up to a
        // few bytes short of the whole.
        for (int room = n > 7 ? n - 7 : 0; room < n; ++room) {
            Guarded part(static_cast<size_t>(room));
            ASSERT_EQ(ek_base64_decode(part.data(), text.text(), room), room);
            ASSERT_TRUE(std::equal(in.begin(), in.begin() + room, part.data())) << n;
            ASSERT_TRUE(part.intact()) << n << " into " << room;
        }
    }
}

TEST(Base64, EncodeRefusesTooSmallBuffersAndBadSizes)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    char out[8];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(ek_base64_encode(out, 4, abc, 3), nullptr);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(ek_base64_encode(out, 5, abc, 3), out);
    EXPECT_STREQ(out, "YWJj");
    EXPECT_EQ(ek_base64_encode(out, 8, abc, -1), nullptr);
    EXPECT_EQ(ek_base64_encode(out, 8, abc, 0x3FFFFFFF), nullptr);
    EXPECT_EQ(ek_base64_encode(out, 1, abc, 0), out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ek_base64_encode(out, 0, abc, 0), nullptr);
    // Null buffers are refused; no input bytes need no input.
    EXPECT_EQ(ek_base64_encode(nullptr, 8, abc, 3), nullptr);
    EXPECT_EQ(ek_base64_encode(out, 8, nullptr, 3), nullptr);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(ek_base64_encode(out, 8, nullptr, 0), out);

    struct {
        const char *in, *out;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}};
    for (const auto &c : cases) {
        ASSERT_NE(ek_base64_encode(out, 8, reinterpret_cast<const uint8_t *>(c.in), static_cast<int>(std::strlen(c.in))),
                  nullptr);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(Base64, DecodeStopsAtTheFirstSpecialCharacter)
{
    struct Case {
        const char *in;
        int out_size;
        int result;
        const char *bytes;
    } cases[] = {
        {"YWJj", 16, 3, "abc"},   {"YWI=", 16, 2, "ab"},      {"YWI", 16, 2, "ab"},   {"YQ==", 16, 1, "a"},
        {"QQ", 16, 1, "A"},       {"", 16, 0, ""},            {"Y", 16, 0, ""},       {"YW J", 16, -1, nullptr},
        {"YQ==!!", 16, 1, "a"},   {"YWJjZGVm", 4, 4, "abcd"}, {"YWI=", 1, 1, "a"},    {"YWJj!", 2, -1, nullptr},
        {"YWJj\n", 16, -1, nullptr}, {"YWJjZGVm", 0, 0, ""},  {"Y*", 0, -1, nullptr}, {"=YWJj", 16, 0, ""},
        {"YWJjZA==", 5, 4, "abcd"}, {"YWJjZGU", 5, 5, "abcde"}, {"YWJj\xC3\xA9", 16, -1, nullptr},
    };
    for (const Case &c : cases) {
        Guarded out(static_cast<size_t>(c.out_size));
        EXPECT_EQ(ek_base64_decode(out.data(), c.in, c.out_size), c.result) << c.in;
        if (c.bytes) {
            EXPECT_EQ(std::string(out.text(), std::strlen(c.bytes)), c.bytes) << c.in;
        }
        EXPECT_TRUE(out.intact()) << c.in;
    }

    // A null text is refused; without room a null output is never written.
    uint8_t out[4] = {};
    EXPECT_EQ(ek_base64_decode(out, nullptr, 4), -1);
    EXPECT_EQ(ek_base64_decode(nullptr, "YWJj", 4), -1);
    EXPECT_EQ(ek_base64_decode(nullptr, "YWJj", 0), 0);
    EXPECT_EQ(ek_base64_decode(nullptr, "YW J", 0), -1);
}

// ---------------------------------------------------------------- kernels
//
// Every kernel this machine runs (and the portable code) against libcrypto's
// coder and a one-character-at-a-time decoder, at every length up to a few
// hundred, at every alignment of input and output, with guard bytes around
// the output and the text in a heap block that ends at its terminator, so
// that the sanitizer sees a read past it.

class Base64Kernels : public KernelTest {};

// A NUL-terminated copy of text offset bytes into a heap block that ends
// with its terminator.
class HeapText {
public:
    HeapText(const std::string &text, size_t offset)
        : block_(static_cast<char *>(std::malloc(offset + text.size() + 1))), text_(block_ + offset)
    {
        std::memcpy(text_, text.c_str(), text.size() + 1);
    }
    ~HeapText() { std::free(block_); }
    HeapText(const HeapText &) = delete;
    HeapText &operator=(const HeapText &) = delete;
    const char *get() const { return text_; }

private:
    char *block_;
    char *text_;
};

std::vector<uint8_t> random_bytes(std::mt19937 &rng, size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (auto &b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Decoding one character at a time, as the rules say it: whole groups of
// four values give three bytes as far as room remains, a special value ends
// the text (two or three values before it give one or two more bytes), and
// an invalid character makes the result -1.
int reference_decode(std::vector<uint8_t> &out, const std::string &text, size_t room)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text + '\0') {
        const char *at = c ? std::strchr(alphabet, c) : nullptr;
        if (!at) {
            if (count == 2 && out.size() < room)
                out.push_back(static_cast<uint8_t>(bits >> 4));
            for (int k = 0; count == 3 && k < 2 && out.size() < room; ++k)
                out.push_back(static_cast<uint8_t>(bits >> (10 - 8 * k)));
            return c == 0 || c == '=' ? static_cast<int>(out.size()) : -1;
        }
        bits = bits << 6 | static_cast<uint32_t>(at - alphabet);
        if (++count == 4) {
            for (int k = 0; k < 3 && out.size() < room; ++k)
                out.push_back(static_cast<uint8_t>(bits >> (16 - 8 * k)));
            bits = 0;
            count = 0;
        }
    }
    return -1;  // not reached: the terminator ends the loop
}

// Decodes text at offset into room bytes at offset and compares result and
// bytes with the reference.
void expect_decode_as_reference(const std::string &text, size_t room, size_t in_offset, size_t out_offset)
{
    std::vector<uint8_t> expected;
    const int expected_result = reference_decode(expected, text, room);
    const HeapText in(text, in_offset);
    Guarded out(room, out_offset);
    const int result = ek_base64_decode(out.data(), in.get(), static_cast<int>(room));
    ASSERT_EQ(result, expected_result) << "text of " << text.size() << " into " << room;
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.data()))
        << "text of " << text.size() << " into " << room << ", offsets " << in_offset << ", " << out_offset;
    ASSERT_TRUE(out.intact()) << "text of " << text.size() << " into " << room;
}

// Encoding from an input in a heap block of exactly its size, and decoding
// libcrypto's encoding of it, at every offset of input and output.
TEST_P(Base64Kernels, MatchLibcryptoAtEveryLengthAndAlignment)
{
    std::mt19937 rng(77);
    for (size_t n = 0; n <= 700; n += (n < 300 ? 1 : 37)) {
        const std::vector<uint8_t> bytes = random_bytes(rng, n);
        const std::string expected = reference_encode(bytes);
        for (size_t offset = 0; offset < 32; offset += (n < 100 ? 1 : 7)) {
            const size_t out_offset = (offset * 5 + n) % 32;
            std::unique_ptr<uint8_t, decltype(&std::free)> in(
                static_cast<uint8_t *>(std::malloc(offset + n > 0 ? offset + n : 1)), &std::free);
            std::copy(bytes.begin(), bytes.end(), in.get() + offset);
            Guarded text(EK_BASE64_SIZE(n), out_offset);
            ASSERT_EQ(ek_base64_encode(text.text(), text.size(), in.get() + offset, static_cast<int>(n)), text.text());
            ASSERT_EQ(std::string(text.text()), expected) << n << " at " << offset;
            ASSERT_TRUE(text.intact()) << n << " at " << offset;

            const HeapText encoded(expected, offset);
            Guarded out(n, out_offset);
            ASSERT_EQ(ek_base64_decode(out.data(), encoded.get(), static_cast<int>(n)), static_cast<int>(n))
                << n << " at " << offset;
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), out.data())) << n << " at " << offset;
            ASSERT_TRUE(out.intact()) << n << " at " << offset;
        }
    }
}

// Room around every boundary of a unit: short by one byte to a few past
// the whole.
TEST_P(Base64Kernels, DecodeIntoEveryRoom)
{
    std::mt19937 rng(79);
    for (size_t n : {0, 1, 2, 3, 11, 12, 13, 23, 24, 25, 47, 48, 49, 95, 96, 97, 200, 3000, 10000}) {
        std::string text = reference_encode(random_bytes(rng, n));
        for (size_t room = 0; room <= n + 40; room += (room < 100 || room + 100 > n ? 1 : 97))
            expect_decode_as_reference(text, room, room % 3, room % 32);
        if (HasFatalFailure())
            return;
    }
}

// A text that ends, pads or breaks at every position, each in turn: with
// NUL, "=", a space, a byte of the other half of the byte range, and each
// character that shares a nibble with the alphabet's edges.
TEST_P(Base64Kernels, DecodeStopsAtTheFirstSpecialCharacterAnywhere)
{
    std::mt19937 rng(80);
    const std::string text = reference_encode(random_bytes(rng, 240));
    const char breakers[] = {'\0', '=', ' ', '\x80', '\xFF', '*', ',', '.', '-', ':', '@', '[', '`', '{', '\x7F', '\n'};
    for (char breaker : breakers) {
        for (size_t at = 0; at < text.size(); ++at) {
            std::string broken = text;
            broken[at] = breaker;
            if (breaker == '\0')
                broken.resize(at);
            // A room that lets every unit through, and one that runs out
            // just before the break.
            for (size_t room : {size_t{240}, at / 4 * 3})
                expect_decode_as_reference(broken, room, at % 32, 0);
            if (HasFatalFailure())
                return;
        }
    }
}

// Long texts cross several windows of the bulk decoder: ends, breaks and
// room limits near the window boundaries.
TEST_P(Base64Kernels, LongTexts)
{
    std::mt19937 rng(81);
    const std::vector<uint8_t> bytes = random_bytes(rng, 30000);
    const std::string text = reference_encode(bytes);
    ASSERT_EQ(text.size(), 40000u);
    for (size_t at : {0, 4095, 4096, 4097, 4127, 4128, 8191, 8192, 8200, 39999}) {
        std::string broken = text;
        broken[at] = '!';
        expect_decode_as_reference(broken, bytes.size(), 0, 0);
        expect_decode_as_reference(text.substr(0, at), bytes.size(), 0, 0);
        expect_decode_as_reference(text, at / 4 * 3 + 1, 0, 0);
    }
}

// Texts whose terminator is the last byte before an inaccessible page, and
// inputs against one at either end: a read past the terminator or outside
// the input faults, whatever the instructions that make it.
TEST_P(Base64Kernels, ReadsStayWithinTheTextAndTheInput)
{
    std::mt19937 rng(83);
    GuardPages pages(EK_BASE64_SIZE(400));
    ASSERT_TRUE(pages.ready());
    for (size_t n = 0; n <= 400; ++n) {
        const std::vector<uint8_t> bytes = random_bytes(rng, n);
        const std::string text = reference_encode(bytes);
        char *at_page = reinterpret_cast<char *>(pages.ending(text.size() + 1));
        std::memcpy(at_page, text.c_str(), text.size() + 1);
        // Room to spare, so that nothing but the text stops a unit.
        std::vector<uint8_t> out(n + 64);
        ASSERT_EQ(ek_base64_decode(out.data(), at_page, static_cast<int>(out.size())), static_cast<int>(n));
        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << n;
        for (uint8_t *in : {pages.ending(n), pages.starting()}) {
            std::copy(bytes.begin(), bytes.end(), in);
            std::string encoded(EK_BASE64_SIZE(n), '#');
            ASSERT_NE(ek_base64_encode(encoded.data(), static_cast<int>(encoded.size()), in, static_cast<int>(n)),
                      nullptr);
            ASSERT_EQ(std::string(encoded.c_str()), text) << n;
        }
    }
}

EK_KERNEL_TEST_SUITE(Base64Kernels, [](const ek::KernelTable &k) {
    return std::string(k.base64_encode.name()) + "/" + k.base64_decode.name();
});

// The ladder chooses the newest kernel the forced flags allow.
TEST(Base64KernelChoice, FollowsTheForcedFlags)
{
    const int detected = ql_get_cpu_flags_x86();
    const uint32_t features = ek::kernel_features(detected, false);
    struct Case {
        int flags;
        const char *kernel;
    } cases[] = {
        {0, "portable"},
        {detected & ~(EK_CPU_FLAG_SSSE3 | EK_CPU_FLAG_SSE41 | EK_CPU_FLAG_SSE42 | EK_CPU_FLAG_AVX), "portable"},
        {detected & ~EK_CPU_FLAG_AVX, (detected & EK_CPU_FLAG_SSSE3) ? "ssse3" : "portable"},
#if defined(__x86_64__) || defined(__i386__)
        {detected, (features & ek::x86::avx2) ? "avx2" : (detected & EK_CPU_FLAG_SSSE3) ? "ssse3" : "portable"},
#endif
    };
    for (const Case &c : cases) {
        ek_force_cpu_flags(c.flags);
        EXPECT_STREQ(ek::kernels().base64_encode.name(), c.kernel) << std::hex << c.flags;
        EXPECT_STREQ(ek::kernels().base64_decode.name(), c.kernel) << std::hex << c.flags;
    }
    restore_detected_kernels();
    static_cast<void>(features);
}

}  // namespace
