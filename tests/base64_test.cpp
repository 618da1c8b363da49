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

TEST(Base64, RoundTripsOfEveryLengthMatchTheReference)
{
    std::mt19937 rng(2024);
    for (int n = 0; n <= 400; ++n) {
        std::vector<uint8_t> in(static_cast<size_t>(n));
        for (auto &b : in)
            b = static_cast<uint8_t>(rng());
        const std::string expected = reference_encode(in);

        std::vector<char> text(EK_BASE64_SIZE(n));
        ASSERT_EQ(ek_base64_encode(text.data(), static_cast<int>(text.size()), in.data(), n), text.data());
        ASSERT_EQ(std::string(text.data()), expected) << n;

        std::vector<uint8_t> back(static_cast<size_t>(n) + 1);
        ASSERT_EQ(ek_base64_decode(back.data(), text.data(), static_cast<int>(back.size())), n);
        ASSERT_TRUE(std::equal(in.begin(), in.end(), back.begin())) << n;

        // Without padding the result is the same.
        std::string unpadded(text.data());
        while (!unpadded.empty() && unpadded.back() == '=')
            unpadded.pop_back();
        ASSERT_EQ(ek_base64_decode(back.data(), unpadded.c_str(), static_cast<int>(back.size())), n);
        ASSERT_TRUE(std::equal(in.begin(), in.end(), back.begin())) << n;

        // A short output keeps the prefix that fits.
        const int room = n / 2;
        std::vector<uint8_t> part(static_cast<size_t>(room) + 1);
        ASSERT_EQ(ek_base64_decode(part.data(), text.data(), room), room);
        ASSERT_TRUE(std::equal(in.begin(), in.begin() + room, part.begin())) << n;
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
        uint8_t out[16] = {};
        EXPECT_EQ(ek_base64_decode(out, c.in, c.out_size), c.result) << c.in;
        if (c.bytes) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(out), std::strlen(c.bytes)), c.bytes) << c.in;
        }
    }
}

}  // namespace
