// Base64 against an independent encoder, and the decoder's edge cases.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/base64.h"
#include "peer.h"

namespace {

std::string reference_encode(const std::vector<uint8_t> &in)
{
    return peer::base64(in);
}

// size bytes of room between two runs of guard bytes, so that a write past
// either end shows in a plain build too.
class Guarded {
public:
    explicit Guarded(size_t size) : size_(size), bytes_(size + 2 * guard, filler) {}
    uint8_t *data() { return bytes_.data() + guard; }
    char *text() { return reinterpret_cast<char *>(data()); }
    int size() const { return static_cast<int>(size_); }
    bool intact() const
    {
        for (size_t i = 0; i < guard; ++i)
            if (bytes_[i] != filler || bytes_[guard + size_ + i] != filler)
                return false;
        return true;
    }

private:
    static constexpr size_t guard = 16;
    static constexpr uint8_t filler = 0xA5;
    size_t size_;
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

}  // namespace
