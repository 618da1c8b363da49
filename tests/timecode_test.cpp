// Timecodes: validation, drop-frame numbering, text and SMPTE forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ekutil/error.h"
#include "ekutil/timecode.h"
#include "log_capture.h"

namespace {

// Checks how timecode records are made from a rate, flags and a start or from text, and how frame
// numbers become drop-frame labels, text and packed words. The making functions log their
// complaints, so those tests hold a LogCapture and compare what was logged with the returned
// error. A record is filled even when its rate or flags are refused, and such records are then
// handed to the printing functions, which must cope with them. Most expected values follow from
// hours, minutes and seconds times the rounded rate.
constexpr EKRational ntsc{30000, 1001};

// Stands in for a caller's object: it begins with a pointer to its class, and its address is what
// the logged messages must carry as context.
struct ClassContext {
    const EKClass *cls;
};
const EKClass caller_class = {"Caller", ek_default_item_name, nullptr, 0, 0, 0, nullptr, nullptr};

TEST(TimecodeInit, RatesFlagsAndMessages)
{
    // fps is the rate rounded to a whole number: 30000/1001 gives 30, 1/3 gives 0. A zero on
    // either side of the fraction gives -1 seen as unsigned, and -25/1 likewise wraps, while
    // -25/-1 is plain 25. Drop frame is accepted for any rate that rounds to 30, so 30/1 passes.
    const struct {
        EKRational rate;
        int flags;
        uint32_t fps;
        int result;
        const char *message;
    } cases[] = {
        {ntsc, 0, 30, 0, nullptr},
        {{24000, 1001}, 0, 24, 0, nullptr},
        {{25, 1}, 0, 25, 0, nullptr},
        {{60, 1}, 0, 60, EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
        {{0, 1}, 0, 0xFFFFFFFFu, EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
        {{25, 0}, 0, 0xFFFFFFFFu, EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
        {{1, 3}, 0, 0, EKERROR(EINVAL), "Timecode frame rate must be specified\n"},
        {{25, 1}, EK_TIMECODE_DROP_FRAME, 25, EKERROR(EINVAL), "Drop frame is only allowed with 30000/1001 FPS\n"},
        {{30, 1}, EK_TIMECODE_DROP_FRAME, 30, 0, nullptr},
        {ntsc, EK_TIMECODE_DROP_FRAME | EK_TIMECODE_WRAP_24H | 0x100, 30, 0, nullptr},
        {{-25, -1}, 0, 25, 0, nullptr},
        {{-25, 1}, 0, static_cast<uint32_t>(-25), EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
        {{INT32_MAX, 1}, 0, INT32_MAX, EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
        {{INT32_MIN, -1}, 0, 0x80000000u, EKERROR_PATCHWELCOME, "Timecode frame rate not supported\n"},
    };
    ClassContext caller{&caller_class};
    for (const auto &t : cases) {
        SCOPED_TRACE(std::to_string(t.rate.num) + "/" + std::to_string(t.rate.den));
        LogCapture capture;
        EKTimecode tc;
        // A byte pattern instead of zeros, so that a field the function forgets to write does not
        // pass as 0.
        std::memset(&tc, 0x5A, sizeof(tc));
        EXPECT_EQ(ek_timecode_init(&tc, t.rate, t.flags, 77, &caller), t.result);
        // The record is filled whatever the validation says.
        EXPECT_EQ(tc.fps, t.fps);
        EXPECT_EQ(tc.start, 77);
        // Flags are stored as given, the bit 0x100 included.
        EXPECT_EQ(tc.flags, static_cast<uint32_t>(t.flags));
        EXPECT_EQ(tc.rate.num, t.rate.num);
        EXPECT_EQ(tc.rate.den, t.rate.den);
        if (t.message) {
            // Fatal on a wrong count, because the lines below read element 0.
            ASSERT_EQ(LogCapture::logged().size(), 1u);
            EXPECT_EQ(LogCapture::logged()[0].message, t.message);
            EXPECT_EQ(LogCapture::logged()[0].level, EK_LOG_ERROR);
            EXPECT_EQ(LogCapture::logged()[0].ctx, &caller);
        } else {
            EXPECT_TRUE(LogCapture::logged().empty());
        }
    }
}

TEST(TimecodeInit, FromString)
{
    // Any separator other than ':' before the frames sets the drop-frame flag, even 'x'.
    // "00:01:00;02" is label 60 * 30 + 2 = 1802, less the 2 labels skipped at minute 1: frame
    // 1800. "23:59:59;29" is label 2591999; 1439 minutes have begun, 143 of them tens, so 2 * 1296
    // labels were skipped and the frame is 2589407.
    const struct {
        const char *text;
        EKRational rate;
        int result;
        int32_t start;
        uint32_t flags;
    } cases[] = {
        {"01:00:00:00", {25, 1}, 0, 90000, 0},
        {"00:01:00;02", ntsc, 0, 1800, EK_TIMECODE_DROP_FRAME},
        {"00:10:00;00", ntsc, 0, 17982, EK_TIMECODE_DROP_FRAME},
        {"00:00:00.05", ntsc, 0, 5, EK_TIMECODE_DROP_FRAME},
        {"00:00:00x05", ntsc, 0, 5, EK_TIMECODE_DROP_FRAME},
        {" 1: 2: 3:4", {24, 1}, 0, (3600 + 120 + 3) * 24 + 4, 0},
        {"-1:00:00:00", {25, 1}, 0, -90000, 0},
        {"23:59:59;29", ntsc, 0, 2589407, EK_TIMECODE_DROP_FRAME},
        {"00:00:00:05", {60, 1}, EKERROR_PATCHWELCOME, 0, 0},
        {"00:00:01;00", {25, 1}, EKERROR(EINVAL), 0, EK_TIMECODE_DROP_FRAME},
        {"00:00:01:00", {1, 3}, EKERROR(EINVAL), 0, 0},
        // A frame number beyond 32 bits is refused, not wrapped.
        {"99999:00:00:00", {30, 1}, EKERROR_INVALIDDATA, 0, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.text);
        LogCapture capture;
        EKTimecode tc;
        std::memset(&tc, 0x5A, sizeof(tc));
        EXPECT_EQ(ek_timecode_init_from_string(&tc, t.rate, t.text, nullptr), t.result);
        EXPECT_EQ(tc.start, t.start);
        EXPECT_EQ(tc.flags, t.flags);
        // A refused text logs one message, an accepted one none.
        EXPECT_EQ(LogCapture::logged().size(), t.result ? 1u : 0u);
    }
    // Text that does not parse leaves the record untouched.
    for (const char *text : {"1:2:3", "1:2:3:", "", "a:b:c:d", "1;2:3:4", "1:2:3;x", "99999999999:0:0:0"}) {
        LogCapture capture;
        EKTimecode tc;
        std::memset(&tc, 0x5A, sizeof(tc));
        // The separator is free only before the frames, so "1;2:3:4" is refused, as are a missing
        // frame field and an hour count too large for its integer.
        EXPECT_EQ(ek_timecode_init_from_string(&tc, ntsc, text, nullptr), EKERROR_INVALIDDATA) << text;
        EXPECT_EQ(tc.start, 0x5A5A5A5A) << text;
        ASSERT_EQ(LogCapture::logged().size(), 1u);
        EXPECT_EQ(LogCapture::logged()[0].message, "Unable to parse timecode, syntax: hh:mm:ss[:;.]ff\n");
    }
    LogCapture capture;
    EKTimecode tc;
    // A null text counts as one that does not parse.
    EXPECT_EQ(ek_timecode_init_from_string(&tc, ntsc, nullptr, nullptr), EKERROR_INVALIDDATA);
    // No record to fill: refused before anything is read or logged.
    capture.clear();
    EXPECT_EQ(ek_timecode_init_from_string(nullptr, ntsc, "01:00:00:00", nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_timecode_init(nullptr, ntsc, 0, 0, nullptr), EKERROR(EINVAL));
    EXPECT_TRUE(LogCapture::logged().empty());
}

TEST(TimecodeDropFrame, LabelNumbers)
{
    // Ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, so frame 17982 gets label 18000 with
    // nothing skipped at that minute. Negative frames mirror the positive ones.
    const std::pair<int, int> cases[] = {
        {0, 0},         {1, 1},         {1799, 1799},   {1800, 1802},   {1801, 1803},
        {3597, 3599},   {3598, 3602},   {17981, 17999}, {17982, 18000}, {17983, 18001},
        {19781, 19799}, {19782, 19802}, {-1800, -1802}, {-1, -1},
    };
    for (const auto &[frame, label] : cases)
        EXPECT_EQ(ek_timecode_adjust_ntsc_framenum(frame), label) << frame;

    // Labels advance by one, skipping two at every minute not divisible by ten.
    EKTimecode tc;
    ASSERT_EQ(ek_timecode_init(&tc, ntsc, EK_TIMECODE_DROP_FRAME, 0, nullptr), 0);
    int previous = ek_timecode_adjust_ntsc_framenum(0);
    // Runs a few frames past two blocks of ten minutes, so that minutes 10 and 20, which skip
    // nothing, are crossed as well.
    for (int frame = 1; frame < 2 * 17982 + 5; frame++) {
        const int label = ek_timecode_adjust_ntsc_framenum(frame);
        const int minute = label / 1800;
        // The first label after a skip is 2 into its minute: 3599 is followed by 3602, a step of
        // 3. Label 18002 is also 2 into its minute, but minute 10 skips nothing, so the step stays
        // 1.
        const bool dropped = label % 1800 == 2 && minute % 10 != 0;
        ASSERT_EQ(label - previous, dropped ? 3 : 1) << frame;
        previous = label;
        // A sample of the frames is enough for the round trip. Three steps make 1797 frames, 3
        // short of a nominal minute, so the samples drift through the minutes.
        if (frame % 599 == 0) {
            // The text of a frame parses back to the same frame.
            char buf[EK_TIMECODE_STR_SIZE];
            ek_timecode_make_string(&tc, buf, frame);
            EKTimecode parsed;
            ASSERT_EQ(ek_timecode_init_from_string(&parsed, ntsc, buf, nullptr), 0) << buf;
            EXPECT_EQ(parsed.start, frame) << buf;
        }
    }
}

// The buffer is filled with 'x' first, so a missing terminator would show in the text. The
// function must also return the buffer it was given.
std::string text_of(const EKTimecode &tc, int frame)
{
    char buf[EK_TIMECODE_STR_SIZE];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(ek_timecode_make_string(&tc, buf, frame), buf);
    return buf;
}

TEST(TimecodeText, FramesToText)
{
    EKTimecode df;
    ASSERT_EQ(ek_timecode_init(&df, ntsc, EK_TIMECODE_DROP_FRAME, 0, nullptr), 0);
    EXPECT_EQ(text_of(df, 1800), "00:01:00;02");
    EXPECT_EQ(text_of(df, 17982), "00:10:00;00");
    EXPECT_EQ(text_of(df, 1799), "00:00:59;29");

    EKTimecode tc;
    ASSERT_EQ(ek_timecode_init(&tc, {25, 1}, 0, 0, nullptr), 0);
    // Without the flag for negative values the sign is dropped, so one second before zero prints
    // like one second after it.
    EXPECT_EQ(text_of(tc, -25), "00:00:01:00");
    EXPECT_EQ(text_of(tc, 25 * 3600 * 25), "25:00:00:00");
    EXPECT_EQ(text_of(tc, 25 * 3723 + 4), "01:02:03:04");
    ASSERT_EQ(ek_timecode_init(&tc, {25, 1}, EK_TIMECODE_ALLOW_NEGATIVE, 0, nullptr), 0);
    EXPECT_EQ(text_of(tc, -25), "-00:00:01:00");
    ASSERT_EQ(ek_timecode_init(&tc, {25, 1}, EK_TIMECODE_WRAP_24H, 0, nullptr), 0);
    EXPECT_EQ(text_of(tc, 25 * 3600 * 25), "01:00:00:00");
    // start shifts every frame; the sum is not limited to 32 bits.
    ASSERT_EQ(ek_timecode_init(&tc, {24, 1}, EK_TIMECODE_ALLOW_NEGATIVE, INT32_MIN, nullptr), 0);
    // The sum is -2^32 frames. At 24 per second that is 178956970 seconds and 16 frames, or 49710
    // hours, 16 minutes and 10 seconds.
    EXPECT_EQ(text_of(tc, INT32_MIN), "-49710:16:10:16");
    EXPECT_EQ(text_of(tc, INT32_MAX), "-00:00:00:01");
}

TEST(TimecodeText, RecordsThatFailedValidation)
{
    LogCapture capture;
    EKTimecode tc;
    // No usable rate: no division, a fixed text.
    for (EKRational rate : {EKRational{1, 3}, EKRational{0, 1}, EKRational{-25, 1}}) {
        // The result is ignored on purpose: the call fails, and the record it fills, with a rate
        // of 0, -1 or -25, is what the lines below need.
        ek_timecode_init(&tc, rate, EK_TIMECODE_ALLOW_NEGATIVE, 0, nullptr);
        EXPECT_EQ(text_of(tc, 12345), "--:--:--:--");
        EXPECT_EQ(text_of(tc, INT32_MIN), "--:--:--:--");
        EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&tc, 12345), 0u);
    }
    ek_timecode_init(&tc, {1, 3}, EK_TIMECODE_DROP_FRAME, 0, nullptr);
    // Without a usable rate the digits are 0, but the drop-frame flag in bit 30 still comes
    // through.
    EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&tc, 5), 1u << 30);
    // An unsupported but usable rate still prints, bounded to the buffer.
    ek_timecode_init(&tc, {60, 1}, 0, 0, nullptr);
    EXPECT_EQ(text_of(tc, 61), "00:00:01:01");
    ek_timecode_init(&tc, {1, 1}, EK_TIMECODE_ALLOW_NEGATIVE, INT32_MIN, nullptr);
    // The full text would end in "00", but only 15 characters fit before the terminator.
    EXPECT_EQ(text_of(tc, INT32_MIN), "-1193046:28:16:");
    ek_timecode_init(&tc, {INT32_MAX, 1}, EK_TIMECODE_ALLOW_NEGATIVE, INT32_MIN, nullptr);
    // 2^32 frames are two seconds of 2147483647 frames each and 2 frames more.
    EXPECT_EQ(text_of(tc, INT32_MIN), "-00:00:02:02");
    ek_timecode_init(&tc, {INT32_MAX, 1}, EK_TIMECODE_ALLOW_NEGATIVE, 0, nullptr);
    EXPECT_EQ(text_of(tc, -(INT32_MAX - 1)), "-00:00:00:21474");
}

TEST(TimecodeSmpte, FramesToWords)
{
    EKTimecode tc;
    ASSERT_EQ(ek_timecode_init(&tc, {25, 1}, 0, 0, nullptr), 0);
    // Each byte holds two decimal digits, with the frames at the top and the hours at the bottom:
    // 04, 03, 02, 01.
    EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&tc, 25 * 3723 + 4), 0x04030201u);
    EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&tc, 25 * (23 * 3600 + 59 * 60 + 58) + 24), 0x24585923u);
    // Hours always wrap at 24 here.
    EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&tc, 25 * 3600 * 25), 0x00000001u);

    EKTimecode df;
    ASSERT_EQ(ek_timecode_init_from_string(&df, ntsc, "01:02:03;04", nullptr), 0);
    // The record starts at the parsed time, so frame 0 is that time itself. The drop-frame bit
    // turns the frames byte 0x04 into 0x44.
    EXPECT_EQ(ek_timecode_get_smpte_from_framenum(&df, 0), 0x44030201u);
    ASSERT_EQ(ek_timecode_init_from_string(&df, ntsc, "12:34:56;28", nullptr), 0);
    const uint32_t word = ek_timecode_get_smpte_from_framenum(&df, 0);
    char buf[EK_TIMECODE_STR_SIZE];
    EXPECT_STREQ(ek_timecode_make_smpte_tc_string(buf, word, 0), "12:34:56;28");
    EXPECT_STREQ(ek_timecode_make_smpte_tc_string(buf, word, 1), "12:34:56:28");
}

TEST(TimecodeSmpte, WordsToText)
{
    char buf[EK_TIMECODE_STR_SIZE];
    // A units digit above 9 makes its whole field 00, as for the hours byte 0x0A. Tens are limited
    // by their bits and not by range, so the byte 0xF9 reads as 79 minutes but 39 hours. The top
    // bit of the word has no effect, as the last case shows.
    const struct {
        uint32_t word;
        int prevent_df;
        const char *text;
    } cases[] = {
        {0x04030201u, 0, "01:02:03:04"},
        {0x0403020Au, 0, "00:02:03:04"},  // units digit above 9
        {0x04030F21u, 0, "21:00:03:04"},
        {0x44030201u, 0, "01:02:03;04"},
        {0x44030201u, 1, "01:02:03:04"},
        {0xFFFFFFFFu, 0, "00:00:00;00"},
        {0xB9F9F9F9u, 0, "39:79:79:39"},
        {0x80000000u, 0, "00:00:00:00"},
    };
    for (const auto &t : cases)
        EXPECT_STREQ(ek_timecode_make_smpte_tc_string(buf, t.word, t.prevent_df), t.text) << std::hex << t.word;

    // Hours start at bit 19, minutes at 13, seconds at 6 and frames at 0. Bit 24 is the drop-frame
    // flag and changes the last separator; bit 12, between minutes and seconds, is skipped.
    const uint32_t mpeg = (1u << 19) | (2u << 13) | (3u << 6) | 4u;
    EXPECT_STREQ(ek_timecode_make_mpeg_tc_string(buf, mpeg), "01:02:03:04");
    EXPECT_STREQ(ek_timecode_make_mpeg_tc_string(buf, mpeg | (1u << 24) | (1u << 12)), "01:02:03;04");
    // With the low 25 bits set the fields show their full width, 5 bits of hours and 6 for the
    // others: the values are not checked against a clock.
    EXPECT_STREQ(ek_timecode_make_mpeg_tc_string(buf, 0x01FFFFFFu), "31:63:63;63");
    EXPECT_STREQ(ek_timecode_make_mpeg_tc_string(buf, 0xFE000000u), "00:00:00:00");
}

}  // namespace
