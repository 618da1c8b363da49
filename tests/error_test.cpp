// Error codes: tag packing and messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ekutil/error.h"

namespace {

// One code written independently as the macro, four tag bytes, a 32-bit pattern and a signed
// decimal, so that a changed macro or packing cannot go unnoticed.
struct TaggedCode {
    int code;
    unsigned char tag[4];
    uint32_t hex;
    int decimal;
    const char *message;
};

const TaggedCode tagged_codes[] = {
    {EKERROR_BSF_NOT_FOUND, {0xF8, 'B', 'S', 'F'}, 0xB9ACBD08, -1179861752, "Bitstream filter not found"},
    {EKERROR_BUG, {'B', 'U', 'G', '!'}, 0xDEB8AABE, -558323010, "Internal bug, should not have happened"},
    {EKERROR_BUG2, {'B', 'U', 'G', ' '}, 0xDFB8AABE, -541545794, "Internal bug, should not have happened"},
    {EKERROR_DECODER_NOT_FOUND, {0xF8, 'D', 'E', 'C'}, 0xBCBABB08, -1128613112, "Decoder not found"},
    {EKERROR_DEMUXER_NOT_FOUND, {0xF8, 'D', 'E', 'M'}, 0xB2BABB08, -1296385272, "Demuxer not found"},
    {EKERROR_ENCODER_NOT_FOUND, {0xF8, 'E', 'N', 'C'}, 0xBCB1BA08, -1129203192, "Encoder not found"},
    {EKERROR_EOF, {'E', 'O', 'F', ' '}, 0xDFB9B0BB, -541478725, "End of file"},
    {EKERROR_EXIT, {'E', 'X', 'I', 'T'}, 0xABB6A7BB, -1414092869, "Immediate exit requested"},
    {EKERROR_FILTER_NOT_FOUND, {0xF8, 'F', 'I', 'L'}, 0xB3B6B908, -1279870712, "Filter not found"},
    {EKERROR_INVALIDDATA, {'I', 'N', 'D', 'A'}, 0xBEBBB1B7, -1094995529, "Invalid data found when processing input"},
    {EKERROR_MUXER_NOT_FOUND, {0xF8, 'M', 'U', 'X'}, 0xA7AAB208, -1481985528, "Muxer not found"},
    {EKERROR_OPTION_NOT_FOUND, {0xF8, 'O', 'P', 'T'}, 0xABAFB008, -1414549496, "Option not found"},
    {EKERROR_PATCHWELCOME, {'P', 'A', 'W', 'E'}, 0xBAA8BEB0, -1163346256,
     "Not yet implemented in Quelto, patches welcome"},
    {EKERROR_PROTOCOL_NOT_FOUND, {0xF8, 'P', 'R', 'O'}, 0xB0ADAF08, -1330794744, "Protocol not found"},
    {EKERROR_STREAM_NOT_FOUND, {0xF8, 'S', 'T', 'R'}, 0xADABAC08, -1381258232, "Stream not found"},
};

TEST(Error, TaggedCodesValuesAndMessages)
{
    for (const TaggedCode &t : tagged_codes) {
        // The first tag byte lands in the lowest eight bits. The last one is widened first, since
        // shifting a byte of 0x80 or more by 24 would overflow int.
        const uint32_t packed = t.tag[0] | (t.tag[1] << 8) | (t.tag[2] << 16) | (uint32_t{t.tag[3]} << 24);
        // The code is the negated tag, taken in unsigned arithmetic, which wraps: 'E', 'O', 'F', '
        // ' packs to 0x20464F45 and negates to 0xDFB9B0BB.
        EXPECT_EQ(static_cast<uint32_t>(t.code), 0u - packed) << t.message;
        EXPECT_EQ(static_cast<uint32_t>(t.code), t.hex) << t.message;
        EXPECT_EQ(t.code, t.decimal) << t.message;
        char out[64];
        EXPECT_EQ(ek_strerror(t.code, out, sizeof(out)), 0);
        EXPECT_STREQ(out, t.message);
    }
}

TEST(Error, SystemNumbersAndUnknownCodes)
{
    // The literals pin the platform's errno values as well as the negation.
    EXPECT_EQ(EKERROR(ENOMEM), -12);
    EXPECT_EQ(EKERROR(EINVAL), -22);
    EXPECT_EQ(EKERROR(ERANGE), -34);
    const struct {
        int code;
        const char *text;
    } cases[] = {{-22, "Error number -22 occurred"},
                 {0, "Error number 0 occurred"},
                 {-12, "Error number -12 occurred"},
                 {5, "Error number 5 occurred"},
                 {EKERROR_EOF + 1, "Error number -541478724 occurred"}};
    // An unknown code returns -1 but still fills the buffer. Zero, positive numbers, plain errno
    // codes and a neighbour of a tagged code all count as unknown.
    for (const auto &c : cases) {
        char out[64];
        EXPECT_EQ(ek_strerror(c.code, out, sizeof(out)), -1);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Error, MessagesAreBoundedByTheBuffer)
{
    char out[8];
    // The filler makes a write past the given size visible.
    std::memset(out, 'x', sizeof(out));
    // Size 5 leaves room for four characters and the terminator, so out[5] must keep its filler.
    EXPECT_EQ(ek_strerror(EKERROR_EOF, out, 5), 0);
    EXPECT_STREQ(out, "End ");
    EXPECT_EQ(out[5], 'x');

    std::memset(out, 'x', sizeof(out));
    // With size 0 nothing is written, not even a terminator, yet the result still tells known
    // codes from unknown ones.
    EXPECT_EQ(ek_strerror(EKERROR_EOF, out, 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(ek_strerror(-22, out, 0), -1);
    EXPECT_EQ(out[0], 'x');

    // The fallback text is cut by the same rule: five characters and the terminator.
    EXPECT_EQ(ek_strerror(-22, out, 6), -1);
    EXPECT_STREQ(out, "Error");
}

}  // namespace
