// Sample formats: the table, lookups, the summary line and audio buffers.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "ekutil/error.h"
#include "ekutil/mem.h"
#include "ekutil/sample_fmt.h"

namespace {

// Pins down the sample format table and the functions built on it: lookups by name and number, the
// switch between packed and planar layouts, the text summary, and the size and layout of audio
// buffers. Packed formats keep the channels interleaved in one line, while planar ones give each
// channel its own line, and the expected line sizes, totals and plane pointers follow from that.
// Failing calls are checked for their side effects as well as their return values, so outputs are
// preset to recognisable values.
TEST(SampleFmtTable, NamesSizesAndLayouts)
{
    const struct {
        EKSampleFormat fmt;
        const char *name;
        int bits, planar;
        EKSampleFormat counterpart;
    } rows[] = {
        {EK_SAMPLE_FMT_U8, "u8", 8, 0, EK_SAMPLE_FMT_U8P},       {EK_SAMPLE_FMT_S16, "s16", 16, 0, EK_SAMPLE_FMT_S16P},
        {EK_SAMPLE_FMT_S32, "s32", 32, 0, EK_SAMPLE_FMT_S32P},   {EK_SAMPLE_FMT_FLT, "flt", 32, 0, EK_SAMPLE_FMT_FLTP},
        {EK_SAMPLE_FMT_DBL, "dbl", 64, 0, EK_SAMPLE_FMT_DBLP},   {EK_SAMPLE_FMT_U8P, "u8p", 8, 1, EK_SAMPLE_FMT_U8},
        {EK_SAMPLE_FMT_S16P, "s16p", 16, 1, EK_SAMPLE_FMT_S16},  {EK_SAMPLE_FMT_S32P, "s32p", 32, 1, EK_SAMPLE_FMT_S32},
        {EK_SAMPLE_FMT_FLTP, "fltp", 32, 1, EK_SAMPLE_FMT_FLT},  {EK_SAMPLE_FMT_DBLP, "dblp", 64, 1, EK_SAMPLE_FMT_DBL},
    };
    int value = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows must stay in enumerator order, since value counts up from 0 and fixes the numeric
        // values 0 to 9.
        EXPECT_EQ(row.fmt, value++);
        EXPECT_STREQ(ek_get_sample_fmt_name(row.fmt), row.name);
        EXPECT_EQ(ek_get_sample_fmt(row.name), row.fmt);
        EXPECT_EQ(ek_get_bits_per_sample_fmt(row.fmt), row.bits);
        EXPECT_EQ(ek_get_bytes_per_sample(row.fmt), row.bits / 8);
        EXPECT_EQ(ek_sample_fmt_is_planar(row.fmt), row.planar);
        EXPECT_EQ(ek_get_alt_sample_fmt(row.fmt, row.planar), row.fmt);
        // Asking for the opposite layout gives the partner with the same sample type, for example
        // s16 to s16p and back.
        EXPECT_EQ(ek_get_alt_sample_fmt(row.fmt, !row.planar), row.counterpart);
        // Any other planar value matches neither flag.
        EXPECT_EQ(ek_get_alt_sample_fmt(row.fmt, 2), row.counterpart);
    }
    // 10 is the first value past the table, and the negatives test the lower end; both must be
    // caught before the table is indexed.
    for (int unknown : {10, 12, -1, -2, INT_MAX}) {
        const auto fmt = static_cast<EKSampleFormat>(unknown);
        EXPECT_EQ(ek_get_sample_fmt_name(fmt), nullptr);
        EXPECT_EQ(ek_get_bits_per_sample_fmt(fmt), 0);
        EXPECT_EQ(ek_get_bytes_per_sample(fmt), 0);
        EXPECT_EQ(ek_sample_fmt_is_planar(fmt), 0);
        EXPECT_EQ(ek_get_alt_sample_fmt(fmt, 0), EK_SAMPLE_FMT_NONE);
    }
    // Names match whole and case-sensitively: a prefix, a trailing space or an extra letter finds
    // nothing.
    for (const char *name : {"S16", "s16 ", "", "s", "s16pp"})
        EXPECT_EQ(ek_get_sample_fmt(name), EK_SAMPLE_FMT_NONE) << name;
    EXPECT_EQ(ek_get_sample_fmt(nullptr), EK_SAMPLE_FMT_NONE);
}

TEST(SampleFmtString, HeaderAndSummaryLines)
{
    char buf[32];
    // The header and the summary lines are both 12 characters, with the depth right-aligned so
    // that 8 and 16 end in the same column.
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, sizeof(buf), EK_SAMPLE_FMT_NONE), "name   depth");
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, sizeof(buf), EK_SAMPLE_FMT_S16), "s16      16 ");
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, sizeof(buf), EK_SAMPLE_FMT_U8P), "u8p       8 ");
    // Five bytes hold four characters and the terminator, so the line is cut after the name.
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, 5, EK_SAMPLE_FMT_DBLP), "dblp");
    std::strcpy(buf, "untouched");
    // An unknown format writes nothing but still returns the buffer, so the earlier text remains;
    // a size of 0 does the same.
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, sizeof(buf), static_cast<EKSampleFormat>(10)), "untouched");
    EXPECT_STREQ(ek_get_sample_fmt_string(buf, 0, EK_SAMPLE_FMT_S16), "untouched");
}

// A packed line holds the samples of all channels, a planar line those of one, and each line is
// rounded up to align. For 1000 samples of s16p in 2 channels at align 32, 2000 bytes become 2016,
// and two lines make 4032.
TEST(SampleBuffers, SizesAndLineSizes)
{
    const struct {
        int channels, samples;
        EKSampleFormat fmt;
        int align, linesize, size;
    } cases[] = {
        {2, 1000, EK_SAMPLE_FMT_S16, 1, 4000, 4000},  {2, 1000, EK_SAMPLE_FMT_S16P, 1, 2000, 4000},
        {2, 1000, EK_SAMPLE_FMT_S16, 32, 4000, 4000}, {2, 1000, EK_SAMPLE_FMT_S16P, 32, 2016, 4032},
        {3, 5, EK_SAMPLE_FMT_FLTP, 16, 32, 96},        {1, 1, EK_SAMPLE_FMT_U8, 64, 64, 64},
        {6, 7, EK_SAMPLE_FMT_DBL, 8, 336, 336},        {6, 7, EK_SAMPLE_FMT_U8P, 1, 7, 42},
    };
    for (const auto &t : cases) {
        // Starts at a value no row expects, so a line size that was never stored fails the
        // comparison.
        int linesize = -1;
        EXPECT_EQ(ek_samples_get_buffer_size(&linesize, t.channels, t.samples, t.fmt, t.align), t.size);
        EXPECT_EQ(linesize, t.linesize);
        EXPECT_EQ(ek_samples_get_buffer_size(nullptr, t.channels, t.samples, t.fmt, t.align), t.size);
    }
}

TEST(SampleBuffers, Errors)
{
    // fmt is a plain int here so that the rows can hold 10 and -1, which name no table entry; the
    // call casts it.
    const struct {
        int channels, samples, fmt, align;
    } cases[] = {
        {2, 0, EK_SAMPLE_FMT_S16, 1},  {0, 10, EK_SAMPLE_FMT_S16, 1},  {2, -5, EK_SAMPLE_FMT_S16, 1},
        {-2, 5, EK_SAMPLE_FMT_S16, 1}, {2, 10, 10, 1},                 {2, 10, -1, 1},
        // align must be a power of two
        {2, 10, EK_SAMPLE_FMT_S16, 0}, {2, 10, EK_SAMPLE_FMT_S16, 3}, {2, 10, EK_SAMPLE_FMT_S16, -16},
        // sizes beyond 2^31 - 1, the padding of every line counted
        {1 << 20, 1 << 12, EK_SAMPLE_FMT_DBL, 1},
        {1, INT_MAX, EK_SAMPLE_FMT_U8, 1},
        {1, INT_MAX - 1, EK_SAMPLE_FMT_U8, 2},
        {1 << 16, 1 << 15, EK_SAMPLE_FMT_U8P, 1 << 15},
        {INT_MAX, 1, EK_SAMPLE_FMT_U8, 2},
    };
    for (const auto &t : cases) {
        int linesize = 12345;
        EXPECT_EQ(ek_samples_get_buffer_size(&linesize, t.channels, t.samples, static_cast<EKSampleFormat>(t.fmt),
                                             t.align),
                  EKERROR(EINVAL))
            << t.channels << " " << t.samples << " " << t.fmt << " " << t.align;
        // A failed call must leave the caller's line size as it was.
        EXPECT_EQ(linesize, 12345);
    }
    // Just below the limit.
    EXPECT_EQ(ek_samples_get_buffer_size(nullptr, 1, INT_MAX - 1, EK_SAMPLE_FMT_U8, 1), INT_MAX - 1);
    // 2147483645 bytes round up to 2147483646 and pass. One sample more needs no rounding at align
    // 2, yet a row above expects it to fail: the limit check reserves room for padding whether or
    // not it is used.
    EXPECT_EQ(ek_samples_get_buffer_size(nullptr, 1, INT_MAX - 2, EK_SAMPLE_FMT_U8, 2), INT_MAX - 1);
}

TEST(SampleBuffers, FillAndAlloc)
{
    uint8_t *data[4] = {};
    int linesize = 0;
    // Five floats take 20 bytes, rounded to 32 at align 16, so the three planes start at 0, 32 and
    // 64 in a block of 96 bytes.
    ASSERT_EQ(ek_samples_alloc(data, &linesize, 3, 5, EK_SAMPLE_FMT_FLTP, 16), 0);
    EXPECT_EQ(linesize, 32);
    EXPECT_EQ(data[1], data[0] + 32);
    EXPECT_EQ(data[2], data[0] + 64);
    EXPECT_EQ(data[3], nullptr);
    for (int i = 0; i < 96; i++)
        EXPECT_EQ(data[0][i], 0) << i;
    // The planes share one allocation, so freeing the first pointer releases them all; data[1] and
    // data[2] must not be freed or used afterwards.
    ek_freep(&data[0]);

    // Packed formats use only the first pointer.
    uint8_t buf[64];
    uint8_t *packed[2] = {nullptr, buf};
    EXPECT_EQ(ek_samples_fill_arrays(packed, &linesize, buf, 2, 4, EK_SAMPLE_FMT_S32, 1), 0);
    EXPECT_EQ(packed[0], buf);
    EXPECT_EQ(linesize, 32);
    // The line size pointer may be null.
    uint8_t *planar[2] = {};
    // Four 16-bit samples fill 8 bytes exactly, so the second plane follows with no padding.
    EXPECT_EQ(ek_samples_fill_arrays(planar, nullptr, buf, 2, 4, EK_SAMPLE_FMT_S16P, 8), 0);
    EXPECT_EQ(planar[1], buf + 8);

    EXPECT_EQ(ek_samples_fill_arrays(planar, &linesize, buf, 2, 4, EK_SAMPLE_FMT_S16P, 0), EKERROR(EINVAL));
    EXPECT_EQ(ek_samples_alloc(data, &linesize, 0, 5, EK_SAMPLE_FMT_FLTP, 16), EKERROR(EINVAL));
    // The cap of 64 is below the 96 bytes this layout needs, which forces the out-of-memory path.
    // It outlasts the call, so it is raised again before anything else allocates.
    ek_max_alloc(64);
    data[0] = nullptr;
    EXPECT_EQ(ek_samples_alloc(data, &linesize, 3, 5, EK_SAMPLE_FMT_FLTP, 16), EKERROR(ENOMEM));
    ek_max_alloc(INT_MAX);
    EXPECT_EQ(data[0], nullptr);

    linesize = 7;
    // A null pointer array is refused with the line size still 7, even though the other arguments
    // are valid.
    EXPECT_EQ(ek_samples_fill_arrays(nullptr, &linesize, buf, 2, 4, EK_SAMPLE_FMT_S16P, 8), EKERROR(EINVAL));
    EXPECT_EQ(ek_samples_alloc(nullptr, &linesize, 2, 4, EK_SAMPLE_FMT_S16P, 8), EKERROR(EINVAL));
    EXPECT_EQ(linesize, 7);
}

}  // namespace
