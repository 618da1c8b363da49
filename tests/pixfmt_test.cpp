// Pixel format descriptors: the table, name lookup, bits per pixel, the
// summary line and the generic line reader and writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ekutil/image.h"
#include "ekutil/mem.h"
#include "ekutil/pixfmt.h"

namespace {

// Every defined format, transcribed as "name N cw/ch FLAGS components":
// components are plane/step/offset_p1/shift/depth with actual step and
// depth; a word in parentheses lies beyond nb_components; "-" is none.
struct Row {
    EKPixelFormat enumerator;
    // Kept beside the enumerator so that the number itself is pinned: renumbering the enum fails
    // the table test even where the names still match.
    int value;
    const char *text;
};

// Reading a row: yuyv422 has chroma shifts 1/0, no flags, and its first component in plane 0,
// every 2 bytes from byte 0 (offset_p1 is the offset plus one). The other two come every 4 bytes
// from bytes 1 and 3. For BITSTREAM formats step and offset count bits instead. The values run
// from 0 to 88 and from 291 to 299.
constexpr Row rows[] = {
    {EK_PIX_FMT_YUV420P, 0, "yuv420p 3 1/1 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUYV422, 1, "yuyv422 3 1/0 0 0/2/1/0/8 0/4/2/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_RGB24, 2, "rgb24 3 0/0 RGB 0/3/1/0/8 0/3/2/0/8 0/3/3/0/8"},
    {EK_PIX_FMT_BGR24, 3, "bgr24 3 0/0 RGB 0/3/1/0/8 0/3/2/0/8 0/3/3/0/8"},
    {EK_PIX_FMT_YUV422P, 4, "yuv422p 3 1/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUV444P, 5, "yuv444p 3 0/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUV410P, 6, "yuv410p 3 2/2 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUV411P, 7, "yuv411p 3 2/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_GRAY, 8, "gray 1 0/0 0 0/1/1/0/8"},
    {EK_PIX_FMT_MONOW, 9, "monow 1 0/0 BITSTREAM 0/1/1/0/1"},
    {EK_PIX_FMT_MONOB, 10, "monob 1 0/0 BITSTREAM 0/1/1/7/1"},
    {EK_PIX_FMT_PAL8, 11, "pal8 1 0/0 PAL 0/1/1/0/8"},
    {EK_PIX_FMT_YUVJ420P, 12, "yuvj420p 3 1/1 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUVJ422P, 13, "yuvj422p 3 1/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUVJ444P, 14, "yuvj444p 3 0/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_XVMCMC, 15, "xvmcmc 0 0/0 HWACCEL -"},
    {EK_PIX_FMT_XVMCIDCT, 16, "xvmcidct 0 0/0 HWACCEL -"},
    {EK_PIX_FMT_UYVY422, 17, "uyvy422 3 1/0 0 0/2/2/0/8 0/4/1/0/8 0/4/3/0/8"},
    {EK_PIX_FMT_UYYVYY411, 18, "uyyvyy411 3 2/0 0 0/4/2/0/8 0/6/1/0/8 0/6/4/0/8"},
    {EK_PIX_FMT_BGR8, 19, "bgr8 3 0/0 RGB+PSEUDOPAL 0/1/1/6/2 0/1/1/3/3 0/1/1/0/3"},
    {EK_PIX_FMT_BGR4, 20, "bgr4 3 0/0 BITSTREAM+RGB 0/4/1/0/1 0/4/2/0/2 0/4/4/0/1"},
    {EK_PIX_FMT_BGR4_BYTE, 21, "bgr4_byte 3 0/0 RGB+PSEUDOPAL 0/1/1/3/1 0/1/1/1/2 0/1/1/0/1"},
    {EK_PIX_FMT_RGB8, 22, "rgb8 3 0/0 RGB+PSEUDOPAL 0/1/1/6/2 0/1/1/3/3 0/1/1/0/3"},
    {EK_PIX_FMT_RGB4, 23, "rgb4 3 0/0 BITSTREAM+RGB 0/4/1/0/1 0/4/2/0/2 0/4/4/0/1"},
    {EK_PIX_FMT_RGB4_BYTE, 24, "rgb4_byte 3 0/0 RGB+PSEUDOPAL 0/1/1/3/1 0/1/1/1/2 0/1/1/0/1"},
    {EK_PIX_FMT_NV12, 25, "nv12 3 1/1 PLANAR 0/1/1/0/8 1/2/1/0/8 1/2/2/0/8"},
    {EK_PIX_FMT_NV21, 26, "nv21 3 1/1 PLANAR 0/1/1/0/8 1/2/1/0/8 1/2/2/0/8"},
    {EK_PIX_FMT_ARGB, 27, "argb 4 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_RGBA, 28, "rgba 4 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_ABGR, 29, "abgr 4 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_BGRA, 30, "bgra 4 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_GRAY16BE, 31, "gray16be 1 0/0 BE 0/2/1/0/16"},
    {EK_PIX_FMT_GRAY16LE, 32, "gray16le 1 0/0 0 0/2/1/0/16"},
    {EK_PIX_FMT_YUV440P, 33, "yuv440p 3 0/1 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUVJ440P, 34, "yuvj440p 3 0/1 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_YUVA420P, 35, "yuva420p 4 1/1 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8 3/1/1/0/8"},
    {EK_PIX_FMT_VDPAU_H264, 36, "vdpau_h264 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VDPAU_MPEG1, 37, "vdpau_mpeg1 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VDPAU_MPEG2, 38, "vdpau_mpeg2 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VDPAU_WMV3, 39, "vdpau_wmv3 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VDPAU_VC1, 40, "vdpau_vc1 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_RGB48BE, 41, "rgb48be 3 0/0 BE+RGB 0/6/1/0/16 0/6/3/0/16 0/6/5/0/16"},
    {EK_PIX_FMT_RGB48LE, 42, "rgb48le 3 0/0 RGB 0/6/1/0/16 0/6/3/0/16 0/6/5/0/16"},
    {EK_PIX_FMT_RGB565BE, 43, "rgb565be 3 0/0 BE+RGB 0/2/0/3/5 0/2/1/5/6 0/2/1/0/5"},
    {EK_PIX_FMT_RGB565LE, 44, "rgb565le 3 0/0 RGB 0/2/2/3/5 0/2/1/5/6 0/2/1/0/5"},
    {EK_PIX_FMT_RGB555BE, 45, "rgb555be 3 0/0 BE+RGB 0/2/0/2/5 0/2/1/5/5 0/2/1/0/5"},
    {EK_PIX_FMT_RGB555LE, 46, "rgb555le 3 0/0 RGB 0/2/2/2/5 0/2/1/5/5 0/2/1/0/5"},
    {EK_PIX_FMT_BGR565BE, 47, "bgr565be 3 0/0 BE+RGB 0/2/0/3/5 0/2/1/5/6 0/2/1/0/5"},
    {EK_PIX_FMT_BGR565LE, 48, "bgr565le 3 0/0 RGB 0/2/2/3/5 0/2/1/5/6 0/2/1/0/5"},
    {EK_PIX_FMT_BGR555BE, 49, "bgr555be 3 0/0 BE+RGB 0/2/0/2/5 0/2/1/5/5 0/2/1/0/5"},
    {EK_PIX_FMT_BGR555LE, 50, "bgr555le 3 0/0 RGB 0/2/2/2/5 0/2/1/5/5 0/2/1/0/5"},
    {EK_PIX_FMT_VAAPI_MOCO, 51, "vaapi_moco 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VAAPI_IDCT, 52, "vaapi_idct 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_VAAPI_VLD, 53, "vaapi_vld 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_YUV420P16LE, 54, "yuv420p16le 3 1/1 PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_YUV420P16BE, 55, "yuv420p16be 3 1/1 BE+PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_YUV422P16LE, 56, "yuv422p16le 3 1/0 PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_YUV422P16BE, 57, "yuv422p16be 3 1/0 BE+PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_YUV444P16LE, 58, "yuv444p16le 3 0/0 PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_YUV444P16BE, 59, "yuv444p16be 3 0/0 BE+PLANAR 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_VDPAU_MPEG4, 60, "vdpau_mpeg4 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_DXVA2_VLD, 61, "dxva2_vld 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_RGB444LE, 62, "rgb444le 3 0/0 RGB 0/2/2/0/4 0/2/1/4/4 0/2/1/0/4"},
    {EK_PIX_FMT_RGB444BE, 63, "rgb444be 3 0/0 BE+RGB 0/2/0/0/4 0/2/1/4/4 0/2/1/0/4"},
    {EK_PIX_FMT_BGR444LE, 64, "bgr444le 3 0/0 RGB 0/2/2/0/4 0/2/1/4/4 0/2/1/0/4"},
    {EK_PIX_FMT_BGR444BE, 65, "bgr444be 3 0/0 BE+RGB 0/2/0/0/4 0/2/1/4/4 0/2/1/0/4"},
    {EK_PIX_FMT_GRAY8A, 66, "gray8a 2 0/0 0 0/2/1/0/8 0/2/2/0/8"},
    {EK_PIX_FMT_BGR48BE, 67, "bgr48be 3 0/0 BE+RGB 0/6/1/0/16 0/6/3/0/16 0/6/5/0/16"},
    {EK_PIX_FMT_BGR48LE, 68, "bgr48le 3 0/0 RGB 0/6/1/0/16 0/6/3/0/16 0/6/5/0/16"},
    {EK_PIX_FMT_YUV420P9BE, 69, "yuv420p9be 3 1/1 BE+PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_YUV420P9LE, 70, "yuv420p9le 3 1/1 PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_YUV420P10BE, 71, "yuv420p10be 3 1/1 BE+PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV420P10LE, 72, "yuv420p10le 3 1/1 PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV422P10BE, 73, "yuv422p10be 3 1/0 BE+PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV422P10LE, 74, "yuv422p10le 3 1/0 PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV444P9BE, 75, "yuv444p9be 3 0/0 BE+PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_YUV444P9LE, 76, "yuv444p9le 3 0/0 PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_YUV444P10BE, 77, "yuv444p10be 3 0/0 BE+PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV444P10LE, 78, "yuv444p10le 3 0/0 PLANAR 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_YUV422P9BE, 79, "yuv422p9be 3 1/0 BE+PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_YUV422P9LE, 80, "yuv422p9le 3 1/0 PLANAR 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_VDA_VLD, 81, "vda_vld 0 1/1 HWACCEL -"},
    {EK_PIX_FMT_GBRP, 82, "gbrp 3 0/0 PLANAR+RGB 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8"},
    {EK_PIX_FMT_GBRP9BE, 83, "gbrp9be 3 0/0 BE+PLANAR+RGB 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_GBRP9LE, 84, "gbrp9le 3 0/0 PLANAR+RGB 0/2/1/0/9 1/2/1/0/9 2/2/1/0/9"},
    {EK_PIX_FMT_GBRP10BE, 85, "gbrp10be 3 0/0 BE+PLANAR+RGB 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_GBRP10LE, 86, "gbrp10le 3 0/0 PLANAR+RGB 0/2/1/0/10 1/2/1/0/10 2/2/1/0/10"},
    {EK_PIX_FMT_GBRP16BE, 87, "gbrp16be 3 0/0 BE+PLANAR+RGB 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_GBRP16LE, 88, "gbrp16le 3 0/0 PLANAR+RGB 0/2/1/0/16 1/2/1/0/16 2/2/1/0/16"},
    {EK_PIX_FMT_RGBA64BE, 291, "rgba64be 4 0/0 BE+RGB 0/8/1/0/16 0/8/3/0/16 0/8/5/0/16 0/8/7/0/16"},
    {EK_PIX_FMT_RGBA64LE, 292, "rgba64le 4 0/0 RGB 0/8/1/0/16 0/8/3/0/16 0/8/5/0/16 0/8/7/0/16"},
    {EK_PIX_FMT_BGRA64BE, 293, "bgra64be 4 0/0 BE 0/8/1/0/16 0/8/3/0/16 0/8/5/0/16 0/8/7/0/16"},
    {EK_PIX_FMT_BGRA64LE, 294, "bgra64le 4 0/0 0 0/8/1/0/16 0/8/3/0/16 0/8/5/0/16 0/8/7/0/16"},
    {EK_PIX_FMT_0RGB, 295, "0rgb 3 0/0 RGB 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_RGB0, 296, "rgb0 3 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 (0/4/4/0/8)"},
    {EK_PIX_FMT_0BGR, 297, "0bgr 3 0/0 RGB 0/4/2/0/8 0/4/3/0/8 0/4/4/0/8"},
    {EK_PIX_FMT_BGR0, 298, "bgr0 3 0/0 RGB 0/4/1/0/8 0/4/2/0/8 0/4/3/0/8 (0/4/4/0/8)"},
    {EK_PIX_FMT_YUVA444P, 299, "yuva444p 4 0/0 PLANAR 0/1/1/0/8 1/1/1/0/8 2/1/1/0/8 3/1/1/0/8"},
};

// A row's text taken apart, for comparison with the table's entry field by field.
struct Expected {
    std::string name;
    int nb_components, shift_w, shift_h, flags;
    // For each component its plane, step, offset_p1, shift and depth, as in the text. Components
    // the text does not give stay all zero, and since a real step is at least 1, a step of 0 marks
    // them.
    int words[4][5] = {};
};

// Splits the text at its spaces: four fixed fields, then up to four components. Nothing is
// validated, so a malformed row shows up as a mismatch in the tests rather than as an error here.
Expected parse(const char *text)
{
    Expected e;
    std::istringstream in(text);
    std::string chroma, flags, word;
    in >> e.name >> e.nb_components >> chroma >> flags;
    // Each shift is a single digit with the slash between them, so "1/0" is read from characters 0
    // and 2.
    e.shift_w = chroma[0] - '0';
    e.shift_h = chroma[2] - '0';
    e.flags = 0;
    std::istringstream flag_in(flags);
    for (std::string flag; std::getline(flag_in, flag, '+');) {
        // The flag bits as plain numbers, independent of the header's constants. "BE+RGB" gives 1
        // | 32 = 33, and the text "0" matches no name and leaves 0.
        static const std::pair<const char *, int> names[] = {{"BE", 1},      {"PAL", 2},     {"BITSTREAM", 4},
                                                             {"HWACCEL", 8}, {"PLANAR", 16}, {"RGB", 32},
                                                             {"PSEUDOPAL", 64}};
        for (const auto &[n, v] : names)
            if (flag == n)
                e.flags |= v;
    }
    for (int c = 0; c < 4 && in >> word && word != "-"; c++) {
        // A component in parentheses is parsed like the others. nb_components does not count it,
        // but the table stores its word, so it has to be compared as well: the fourth word of rgb0
        // is one.
        if (word[0] == '(')
            word = word.substr(1, word.size() - 2);
        std::sscanf(word.c_str(), "%d/%d/%d/%d/%d", &e.words[c][0], &e.words[c][1], &e.words[c][2],
                    &e.words[c][3], &e.words[c][4]);
    }
    return e;
}

// The sixteen bits as stored, copied out instead of read through the fields, so that the
// comparison covers the whole word at once.
uint16_t raw_word(const EKComponentDescriptor &comp)
{
    uint16_t raw;
    std::memcpy(&raw, &comp, sizeof(raw));
    return raw;
}

TEST(PixFmtTable, LayoutOfTheExportedRecords)
{
    // The name pointer, four bytes, the words: 16 bytes with the words at 8
    // on 32-bit targets, 24 and 12 on 64-bit ones.
    const size_t pointer = sizeof(void *);
    EXPECT_EQ(sizeof(EKComponentDescriptor), 2u);
    // Pointer, four single bytes and four 2-byte words: 4 + 4 + 8 = 16 bytes on 32-bit targets. On
    // 64-bit ones 8 + 4 + 8 = 20 is rounded up to 24 to keep the pointer aligned in an array.
    EXPECT_EQ(sizeof(EKPixFmtDescriptor), pointer == 4 ? 16u : 24u);
    EXPECT_EQ(offsetof(EKPixFmtDescriptor, nb_components), pointer);
    EXPECT_EQ(offsetof(EKPixFmtDescriptor, flags), pointer + 3);
    EXPECT_EQ(offsetof(EKPixFmtDescriptor, comp), pointer + 4);
    EXPECT_EQ(sizeof(ek_pix_fmt_descriptors), 300 * sizeof(EKPixFmtDescriptor));
}

TEST(PixFmtTable, EveryEntryMatchesTheTranscription)
{
    bool defined[EK_PIX_FMT_COUNT] = {};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Fatal, because value is used as an index into the table next, and the rest of the row
        // would compare the wrong entry.
        ASSERT_EQ(row.enumerator, row.value);
        defined[row.value] = true;
        const Expected e = parse(row.text);
        const EKPixFmtDescriptor &d = ek_pix_fmt_descriptors[row.value];
        ASSERT_NE(d.name, nullptr);
        EXPECT_EQ(e.name, d.name);
        EXPECT_EQ(e.nb_components, d.nb_components);
        EXPECT_EQ(e.shift_w, d.chroma_shift_w);
        EXPECT_EQ(e.shift_h, d.chroma_shift_h);
        EXPECT_EQ(e.flags, d.flags);
        // All four words are compared, whatever nb_components says, so that a leftover word in an
        // entry is noticed too.
        for (int c = 0; c < 4; c++) {
            // The expected word is packed from the text. Red of rgb565le, 0/2/2/3/5, gives 0 | (2
            // - 1) << 2 | 2 << 5 | 3 << 8 | (5 - 1) << 11 = 0x2344.
            const int *w = e.words[c];
            // A zero word stores step 1 and depth 1 as 0 as well.
            const unsigned expected = (w[1] == 0) ? 0u
                                                  : w[0] | (w[1] - 1) << 2 | w[2] << 5 | w[3] << 8 |
                                                        (w[4] - 1) << 11;
            EXPECT_EQ(raw_word(d.comp[c]), expected) << "component " << c;
            if (w[1]) {
                // The same values once more through the bit-fields, which shows that the fields
                // and the packed word agree on the layout. Step and depth are stored less one,
                // hence the + 1.
                EXPECT_EQ(d.comp[c].plane, unsigned(w[0]));
                EXPECT_EQ(d.comp[c].step_m1 + 1u, unsigned(w[1]));
                EXPECT_EQ(d.comp[c].offset_p1, unsigned(w[2]));
                EXPECT_EQ(d.comp[c].shift, unsigned(w[3]));
                EXPECT_EQ(d.comp[c].depth_m1 + 1u, unsigned(w[4]));
            }
        }
    }
    static const EKPixFmtDescriptor zero{};
    for (int v = 0; v < EK_PIX_FMT_COUNT; v++) {
        // Checks the transcription itself: a row that is missing or has a stray value breaks the
        // two ranges.
        EXPECT_EQ(defined[v], v <= 88 || v >= 291) << v;
        if (!defined[v]) {
            // An unused entry has to be zero throughout, the name pointer included.
            EXPECT_EQ(std::memcmp(&ek_pix_fmt_descriptors[v], &zero, sizeof(zero)), 0) << v;
        }
    }
}

TEST(PixFmtNames, ValuesToNames)
{
    for (const Row &row : rows)
        EXPECT_STREQ(ek_get_pix_fmt_name(row.enumerator), ek_pix_fmt_descriptors[row.value].name);
    EXPECT_STREQ(ek_get_pix_fmt_name(EK_PIX_FMT_YUVA444P), "yuva444p");
    // The gap between the two ranges at its edges and inside, the first value past the table, and
    // negative and very large ones: all must be turned away before the table is indexed.
    for (int v : {89, 200, 290, 300, -1, -300, 0x7FFFFFFF})
        EXPECT_EQ(ek_get_pix_fmt_name(static_cast<EKPixelFormat>(v)), nullptr) << v;
}

TEST(PixFmtNames, NamesToValues)
{
    for (const Row &row : rows)
        EXPECT_EQ(ek_get_pix_fmt(ek_pix_fmt_descriptors[row.value].name), row.value);
    // Besides the table's own names: rgb32 and bgr32 are aliases for bgra (30) and rgba (28), and
    // a name without its byte order, such as gray16, finds the little-endian format. An alias does
    // not take a suffix (rgb32le), a suffix alone is no name, and case and trailing spaces count.
    // The long name is there for any fixed-size buffer used in the lookup.
    const std::pair<const char *, int> cases[] = {
        {"yuv420p", 0},    {"rgb32", 30},       {"bgr32", 28},      {"gray16", 32},  {"rgb48", 42},
        {"yuv420p10", 72}, {"gbrp16", 88},      {"rgba64", 292},    {"YUV420P", -1}, {"", -1},
        {"le", -1},        {"rgb32le", -1},     {"gray16le", 32},   {"gray16be", 31}, {"0rgb", 295},
        {"yuv420p ", -1},  {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", -1},
    };
    for (const auto &[name, value] : cases)
        EXPECT_EQ(ek_get_pix_fmt(name), value) << name;
    EXPECT_EQ(ek_get_pix_fmt(nullptr), EK_PIX_FMT_NONE);
}

TEST(PixFmtBits, AverageBitsPerPixel)
{
    // Chroma depth is shared among the pixels it covers: yuv420p has 8 + 2 * 8 / 4 = 12, yuv410p 8
    // + 2 * 8 / 16 = 9 and yuv420p10le 10 + 2 * 10 / 4 = 15. Only counted components add up, so
    // rgb0 has 24 although a pixel takes 32 bits, and formats without components have 0.
    const std::pair<EKPixelFormat, int> cases[] = {
        {EK_PIX_FMT_YUV420P, 12}, {EK_PIX_FMT_YUV410P, 9},    {EK_PIX_FMT_YUYV422, 16},
        {EK_PIX_FMT_YUVA420P, 20}, {EK_PIX_FMT_RGB565LE, 16}, {EK_PIX_FMT_RGB4, 4},
        {EK_PIX_FMT_MONOW, 1},     {EK_PIX_FMT_PAL8, 8},      {EK_PIX_FMT_RGB0, 24},
        {EK_PIX_FMT_VDPAU_H264, 0}, {EK_PIX_FMT_XVMCMC, 0},   {EK_PIX_FMT_YUV420P10LE, 15},
        {EK_PIX_FMT_UYYVYY411, 12}, {EK_PIX_FMT_RGBA64BE, 64}, {EK_PIX_FMT_GRAY8A, 16},
        {EK_PIX_FMT_YUV440P, 16},
    };
    for (const auto &[fmt, bits] : cases)
        EXPECT_EQ(ek_get_bits_per_pixel(&ek_pix_fmt_descriptors[fmt]), bits) << ek_get_pix_fmt_name(fmt);
}

TEST(PixFmtString, HeaderAndSummaryLines)
{
    char buf[64];
    // EK_PIX_FMT_NONE asks for the heading of the listing instead of a format's line.
    EXPECT_STREQ(ek_get_pix_fmt_string(buf, sizeof(buf), EK_PIX_FMT_NONE), "name nb_components nb_bits");
    EXPECT_STREQ(ek_get_pix_fmt_string(buf, sizeof(buf), EK_PIX_FMT_YUV420P), "yuv420p           3         12");
    EXPECT_STREQ(ek_get_pix_fmt_string(buf, sizeof(buf), EK_PIX_FMT_DXVA2_VLD), "dxva2_vld         0          0");
    EXPECT_STREQ(ek_get_pix_fmt_string(buf, sizeof(buf), EK_PIX_FMT_RGBA64LE), "rgba64le          4         64");
    // Every defined line has the same columns: the listing stays aligned.
    for (const Row &row : rows) {
        const std::string line = ek_get_pix_fmt_string(buf, sizeof(buf), row.enumerator);
        // In the lines above, the component count ends in column 19 and the bits in column 30. The
        // longest names have 11 characters, so a longer one could push the columns out of line.
        EXPECT_EQ(line.size(), 30u) << line;
        // rfind with start 0 tries only the beginning of the line, so this asks whether it starts
        // with the name.
        EXPECT_EQ(line.rfind(ek_pix_fmt_descriptors[row.value].name, 0), 0u) << line;
    }
    // Cut to the buffer; values that name no format give an empty text.
    char small[8];
    // Eight bytes hold seven characters and the terminator, which is exactly the name and none of
    // the padding after it.
    EXPECT_STREQ(ek_get_pix_fmt_string(small, sizeof(small), EK_PIX_FMT_YUV420P), "yuv420p");
    std::strcpy(buf, "unchanged");
    // With a size of 0 not even a terminator may be written, so the old text has to survive.
    EXPECT_STREQ(ek_get_pix_fmt_string(buf, 0, EK_PIX_FMT_YUV420P), "unchanged");
    for (int v : {89, 300, 100000})
        EXPECT_STREQ(ek_get_pix_fmt_string(buf, sizeof(buf), static_cast<EKPixelFormat>(v)), "") << v;
}

// Indexes without a range check, so fmt must be one of the table's values.
const EKPixFmtDescriptor *desc_of(EKPixelFormat fmt)
{
    return &ek_pix_fmt_descriptors[fmt];
}

TEST(PixFmtLines, BigEndianPackedComponents)
{
    // Two big-endian rgb565 words: 0xF81F (red 31, green 0, blue 31) and
    // 0x07E0 (green 63).
    uint8_t pixels[4] = {0xF8, 0x1F, 0x07, 0xE0};
    const uint8_t *data[4] = {pixels};
    const int linesize[4] = {4};
    uint16_t out[2];
    const EKPixFmtDescriptor *be = desc_of(EK_PIX_FMT_RGB565BE);
    // After the descriptor come the first pixel, the line, the component, the number of pixels,
    // and whether values are looked up in the palette.
    ek_read_image_line(out, data, linesize, be, 1, 0, 0, 1, 0);
    // Red of the second pixel lies whole in the word's first byte, 0x07, whose top five bits are
    // 0.
    EXPECT_EQ(out[0], 0x07 >> 3);  // the top five bits of byte 2
    ek_read_image_line(out, data, linesize, be, 1, 0, 1, 1, 0);
    // Green straddles both bytes, so the word has to be put together first: 0x07E0 >> 5 is 63.
    EXPECT_EQ(out[0], (0x07E0 >> 5) & 63);
    ek_read_image_line(out, data, linesize, be, 0, 0, 0, 2, 0);
    EXPECT_EQ(out[0], 31);
    EXPECT_EQ(out[1], 0);
    // Blue is the low five bits: 0xF81F gives 31 and 0x07E0 gives 0.
    ek_read_image_line(out, data, linesize, be, 0, 0, 2, 2, 0);
    EXPECT_EQ(out[0], 31);
    EXPECT_EQ(out[1], 0);

    // The same colours little-endian read the same.
    uint8_t le_pixels[4] = {0x1F, 0xF8, 0xE0, 0x07};
    const uint8_t *le_data[4] = {le_pixels};
    // The red words of the two formats differ in offset_p1 (0 for big-endian, 2 for
    // little-endian), so equal results show that the reader corrects for the byte order.
    for (int c = 0; c < 3; c++) {
        uint16_t from_be[2], from_le[2];
        ek_read_image_line(from_be, data, linesize, be, 0, 0, c, 2, 0);
        ek_read_image_line(from_le, le_data, linesize, desc_of(EK_PIX_FMT_RGB565LE), 0, 0, c, 2, 0);
        EXPECT_EQ(from_be[0], from_le[0]) << c;
        EXPECT_EQ(from_be[1], from_le[1]) << c;
    }
}

TEST(PixFmtLines, BitstreamStartsAtTheMostSignificantBit)
{
    const uint8_t pixels[2] = {0b10110101, 0b01101100};
    const uint8_t *data[4] = {pixels};
    const int linesize[4] = {2};
    uint16_t out[10];
    // Starting at pixel 3 puts the span in the middle of a byte and makes it cross into the next:
    // five pixels come from each.
    ek_read_image_line(out, data, linesize, desc_of(EK_PIX_FMT_MONOW), 3, 0, 0, 10, 0);
    // Bit 4 of byte 0 first, then bits 3..0, then bits 7..3 of byte 1.
    const uint16_t expected[10] = {1, 0, 1, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(out[i], expected[i]) << i;

    // rgb4: one nibble per pixel, blue in the low bit.
    const uint8_t rgb4[1] = {0x9B};  // 1 00 1, 1 01 1
    const uint8_t *rgb4_data[4] = {rgb4};
    // One row per component, one column per pixel. The second nibble, 1011, splits into 1, 01 and
    // 1, so its three values are all 1, while the middle component of the first is 0.
    const uint16_t channel_values[3][2] = {{1, 1}, {0, 1}, {1, 1}};
    for (int c = 0; c < 3; c++) {
        ek_read_image_line(out, rgb4_data, linesize, desc_of(EK_PIX_FMT_RGB4), 0, 0, c, 2, 0);
        EXPECT_EQ(out[0], channel_values[c][0]) << c;
        EXPECT_EQ(out[1], channel_values[c][1]) << c;
    }
}

TEST(PixFmtLines, PaletteComponentsOfPal8)
{
    uint8_t pixels[3] = {0, 7, 255};
    // Entries are 32-bit words in host order, 0xAARRGGBB.
    uint32_t palette[256];
    // Every field depends on the index in its own way, apart from the fixed alpha, so a wrong
    // index or swapped fields show up. Entry 7 is 0x8007F852: alpha 0x80, red 7, green 248, blue
    // 0x52.
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = 0x80000000u | (i << 16) | ((255 - i) << 8) | (i ^ 0x55);
    const uint8_t *data[4] = {pixels, reinterpret_cast<const uint8_t *>(palette)};
    const int linesize[4] = {3, 0};
    uint16_t out[3];
    // c selects the field of the entry: blue, green, red, alpha, whatever the
    // host's byte order. The index is read through the single component of
    // the format for every c.
    for (int c = 0; c < 4; c++) {
        // The final 1 asks for the colours behind the indices.
        ek_read_image_line(out, data, linesize, desc_of(EK_PIX_FMT_PAL8), 0, 0, c, 3, 1);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(out[i], (palette[pixels[i]] >> (8 * c)) & 0xFF) << "c " << c << " pixel " << i;
    }
    // With 0 the indices themselves come back, here from pixel 1 on.
    ek_read_image_line(out, data, linesize, desc_of(EK_PIX_FMT_PAL8), 1, 0, 0, 2, 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 255);
}

// A palette as the library builds it, read back through a pal8 image: the
// systematic rgb8 entry 255 is blue 255, green 252, red 252, alpha 255.
TEST(PixFmtLines, SystematicPaletteReadsBackAsBlueGreenRedAlpha)
{
    uint8_t *pointers[4];
    int linesizes[4];
    ASSERT_GT(ek_image_alloc(pointers, linesizes, 2, 1, EK_PIX_FMT_PAL8, 1), 0);
    // A pal8 image keeps its palette at the second pointer, so filling that memory is all it takes
    // to give the image its colours.
    ASSERT_EQ(ql_set_systematic_pal2(reinterpret_cast<uint32_t *>(pointers[1]), EK_PIX_FMT_RGB8), 0);
    pointers[0][0] = 255;
    pointers[0][1] = 0;
    // One row per field, one column per pixel. The second pixel has index 0, whose entry is black
    // but opaque: its alpha is 255.
    const uint16_t expected[4][2] = {{255, 0}, {252, 0}, {252, 0}, {255, 255}};
    for (int c = 0; c < 4; c++) {
        uint16_t out[2];
        ek_read_image_line(out, pointers, linesizes, desc_of(EK_PIX_FMT_PAL8), 0, 0, c, 2, 1);
        EXPECT_EQ(out[0], expected[c][0]) << "c " << c;
        EXPECT_EQ(out[1], expected[c][1]) << "c " << c;
    }
    // Only the first pointer is freed; the palette at pointers[1] gets no call of its own.
    ek_free(pointers[0]);
}

TEST(PixFmtLines, WritesMergeIntoPackedWords)
{
    uint8_t pixels[4] = {};
    uint8_t *data[4] = {pixels};
    const int linesize[4] = {4};
    // The second pixel has red 1 and green 63, which make 1 << 11 | 63 << 5 = 0x0FE0, the last two
    // bytes expected below.
    const uint16_t red[2] = {31, 1}, green[2] = {0, 63}, blue[2] = {31, 0};
    const EKPixFmtDescriptor *be = desc_of(EK_PIX_FMT_RGB565BE);
    // Each call adds one component to words the others share. Writing merges bits in and clears
    // none, so the buffer has to be zero beforehand.
    ek_write_image_line(red, data, linesize, be, 0, 0, 0, 2);
    ek_write_image_line(green, data, linesize, be, 0, 0, 1, 2);
    ek_write_image_line(blue, data, linesize, be, 0, 0, 2, 2);
    const uint8_t expected[4] = {0xF8, 0x1F, 0x0F, 0xE0};
    EXPECT_EQ(std::memcmp(pixels, expected, 4), 0);

    uint8_t bits[2] = {};
    uint8_t *bit_data[4] = {bits};
    const uint16_t ones[10] = {1, 0, 1, 0, 1, 0, 1, 1, 0, 1};
    ek_write_image_line(ones, bit_data, linesize, desc_of(EK_PIX_FMT_MONOB), 3, 0, 0, 10);
    // The three pixels before the span and the three after it stay 0, though they share bytes with
    // it. The values are the ten that the monow read above expects.
    EXPECT_EQ(bits[0], 0b00010101);
    EXPECT_EQ(bits[1], 0b01101000);
}

// The pointers lead into buffer, so a copy of an Image would still point into the original's
// block. The tests fill one in place and never copy it.
struct Image {
    std::vector<uint8_t> buffer;  // exactly the size of the image
    uint8_t *data[4] = {};
    int linesize[4] = {};
};

// An image with the tight line sizes of the format, so that an access past
// the end of a plane lands outside the block.
bool make_image(Image &image, EKPixelFormat fmt, int w, int h)
{
    if (ek_image_fill_linesizes(image.linesize, fmt, w) < 0)
        return false;
    // Called without a block first, only to learn the size. Once the buffer exists the second call
    // sets the real pointers and has to arrive at the same size.
    const int size = ek_image_fill_pointers(image.data, fmt, h, nullptr, image.linesize);
    if (size < 0)
        return false;
    image.buffer.assign(static_cast<size_t>(size), 0);
    return ek_image_fill_pointers(image.data, fmt, h, image.buffer.data(), image.linesize) == size;
}

// Field c (8 bits from bit 8c) of a palette entry, a 32-bit word in host order.
unsigned palette_field(const uint8_t *palette, unsigned index, int c)
{
    // Copied out because the palette is addressed as bytes. For an entry of 0x8007F852, c = 1
    // gives 0xF8 and c = 3 gives 0x80.
    uint32_t entry;
    std::memcpy(&entry, palette + 4 * index, 4);
    return (entry >> (8 * c)) & 0xFF;
}

TEST(PixFmtLines, RoundTripEveryComponentOfEveryFormat)
{
    // A fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937 rng(6);
    for (const Row &row : rows) {
        const EKPixFmtDescriptor *desc = desc_of(row.enumerator);
        // Hardware formats have no components to read or write.
        if (desc->flags & EK_PIX_FMT_FLAG_HWACCEL)
            continue;
        SCOPED_TRACE(desc->name);
        // Odd sizes make subsampled planes round up, 1 by 1 is the smallest image, and 16 by 2
        // divides evenly in most formats.
        for (const auto &[w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{16, 2}}) {
            Image image;
            ASSERT_TRUE(make_image(image, row.enumerator, w, h));
            const bool palette = desc->flags & (EK_PIX_FMT_FLAG_PAL | EK_PIX_FMT_FLAG_PSEUDOPAL);
            // Both kinds of palette format carry 256 entries of 4 bytes in the second plane. Noise
            // there makes each lookup's result depend on its index.
            if (palette)
                for (int i = 0; i < 1024; i++)
                    image.data[1][i] = static_cast<uint8_t>(rng());
            // Write every component of every line, then read all back: the
            // components must neither lose bits nor disturb each other.
            std::vector<std::vector<uint16_t>> written;
            for (int c = 0; c < desc->nb_components; c++) {
                const bool chroma = c == 1 || c == 2;
                // Shifting the negated width rounds up instead of down: for w = 7 and a shift of
                // 1, -7 >> 1 is -4, giving 4 samples, where 7 >> 1 would lose the last. RGB
                // formats take this path too, but their shifts are 0 and change nothing.
                const int cw = chroma ? -((-w) >> desc->chroma_shift_w) : w;
                const int ch = chroma ? -((-h) >> desc->chroma_shift_h) : h;
                // Values stay below the component's range, 32 for a depth of 5, since larger ones
                // could not come back unchanged.
                const unsigned limit = 1u << (desc->comp[c].depth_m1 + 1);
                for (int y = 0; y < ch; y++) {
                    std::vector<uint16_t> values(cw);
                    for (uint16_t &v : values)
                        v = static_cast<uint16_t>(rng() % limit);
                    ek_write_image_line(values.data(), image.data, image.linesize, desc, 0, y, c, cw);
                    // Stored component by component and line by line. The reading loops below walk
                    // in the same order and count with line, so the two have to stay in step.
                    written.push_back(values);
                }
            }
            size_t line = 0;
            for (int c = 0; c < desc->nb_components; c++) {
                const bool chroma = c == 1 || c == 2;
                const int cw = chroma ? -((-w) >> desc->chroma_shift_w) : w;
                const int ch = chroma ? -((-h) >> desc->chroma_shift_h) : h;
                for (int y = 0; y < ch; y++, line++) {
                    std::vector<uint16_t> values(cw);
                    ek_read_image_line(values.data(), image.data, image.linesize, desc, 0, y, c, cw, 0);
                    ASSERT_EQ(values, written[line]) << "component " << c << " line " << y << " width " << w;
                    if (cw > 2) {
                        std::vector<uint16_t> tail(cw - 2);
                        // The same line read again from pixel 2 on must give the same values,
                        // which tests a start that is not at the beginning of a unit or group.
                        ek_read_image_line(tail.data(), image.data, image.linesize, desc, 2, y, c, cw - 2, 0);
                        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), values.begin() + 2));
                    }
                    if (palette) {
                        // pal8 has one component but four colour fields, so c runs over the
                        // fields. In the pseudo-palette formats the component picks its own field,
                        // and one turn is enough.
                        for (int byte = 0; byte < (desc->flags & EK_PIX_FMT_FLAG_PAL ? 4 : 1); byte++) {
                            const int pc = desc->flags & EK_PIX_FMT_FLAG_PAL ? byte : c;
                            std::vector<uint16_t> colours(cw);
                            // The index expected is the component's value as read above. In the
                            // pseudo-palette formats that is the value of a field of 1 to 3 bits,
                            // not of the whole byte.
                            ek_read_image_line(colours.data(), image.data, image.linesize, desc, 0, y, pc, cw, 1);
                            for (int x = 0; x < cw; x++)
                                EXPECT_EQ(colours[x], palette_field(image.data[1], values[x], pc));
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- against the rules

// The line rules written out plainly, one pixel at a time. uyyvyy411 keeps
// its luma at bytes 1, 2, 4 and 5 of each six-byte group of four pixels,
// whatever the step of its luma word says.
namespace reference {

// Pixel 5 is the second of the second group: 6 * 1 + 2 = byte 8. Bytes 0 and 3 of a group are left
// for the two chroma samples.
ptrdiff_t luma_411(int pixel)
{
    static const int positions[4] = {1, 2, 4, 5};
    return 6 * (pixel / 4) + positions[pixel % 4];
}

// The address of pixel x's unit and, for bitstreams, the shift of its lowest bit.
struct Unit {
    // Counted in bytes from the start of the line.
    ptrdiff_t offset;
    int shift;
    // True where the value has to be taken from two bytes joined in the format's byte order.
    bool word;
};

Unit unit_of(const EKPixFmtDescriptor *desc, int c, int x)
{
    const EKComponentDescriptor &comp = desc->comp[c];
    const int step = comp.step_m1 + 1, depth = comp.depth_m1 + 1;
    if (desc->flags & EK_PIX_FMT_FLAG_BITSTREAM) {
        // Step and offset are in bits here. Pixel 1 of rgb4, middle component (0/4/2/0/2): skip =
        // 4 + 2 - 1 = 5, so byte 0 and a shift of 8 - 2 - 5 = 1. The descriptor's own shift plays
        // no part, which is why monob can have 7 there and monow 0.
        const long skip = static_cast<long>(x) * step + comp.offset_p1 - 1;
        return {skip >> 3, 8 - depth - static_cast<int>(skip & 7), false};
    }
    // The format is recognised by the descriptor's address, so desc must point into the table and
    // not at a copy.
    if (desc == &ek_pix_fmt_descriptors[EK_PIX_FMT_UYYVYY411] && c == 0)
        return {luma_411(x), static_cast<int>(comp.shift), false};
    // Whether the component reaches beyond a single byte: red of rgb565 has 3 + 5 = 8 and fits,
    // green has 5 + 6 = 11 and needs the word.
    const bool word = comp.shift + depth > 8;
    const bool be = desc->flags & EK_PIX_FMT_FLAG_BE;
    // Offsets are written for little-endian words, so a one-byte component of a big-endian format
    // sits one byte further on. Red of rgb565be has offset_p1 0, and 0 - 1 + 1 gives byte 0; in
    // rgb565le it has 2, which gives byte 1.
    return {static_cast<ptrdiff_t>(x) * step + comp.offset_p1 - 1 + (!word && be ? 1 : 0), static_cast<int>(comp.shift),
            word};
}

unsigned read(const EKPixFmtDescriptor *desc, const uint8_t *line, int c, int x)
{
    const Unit u = unit_of(desc, c, x);
    const unsigned mask = (1u << (desc->comp[c].depth_m1 + 1)) - 1;
    const uint8_t *p = line + u.offset;
    // The second byte is touched only when the unit is a word, so the last one-byte sample of a
    // line is read without going past it.
    unsigned value = *p;
    if (u.word)
        value = desc->flags & EK_PIX_FMT_FLAG_BE ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
    return (value >> u.shift) & mask;
}

// Ors the value in and clears nothing, as the library's writer is expected to do. value must fit
// the component's depth, or it would spill into its neighbours.
void write(const EKPixFmtDescriptor *desc, uint8_t *line, int c, int x, unsigned value)
{
    const Unit u = unit_of(desc, c, x);
    uint8_t *p = line + u.offset;
    if (!u.word) {
        *p = static_cast<uint8_t>(*p | (value << u.shift));
        return;
    }
    // The index of the more significant byte; high ^ 1 is the other one.
    const int high = desc->flags & EK_PIX_FMT_FLAG_BE ? 0 : 1;
    const unsigned bits = (value << u.shift) & 0xFFFF;
    p[high] = static_cast<uint8_t>(p[high] | (bits >> 8));
    p[high ^ 1] = static_cast<uint8_t>(p[high ^ 1] | (bits & 0xFF));
}

}  // namespace reference

// An image of two lines with the tight line sizes of the format inside a
// block with guard bytes on both sides, filled with noise.
struct GuardedImage {
    // Bytes on either side of the image, part of the block and therefore of every comparison of
    // it.
    static constexpr size_t guard = 64;
    std::vector<uint8_t> block;
    uint8_t *data[4] = {};
    int linesize[4] = {};
    int size = 0;

    // Gets the size with a null block first, then places the image behind the front guard. The
    // noise covers guards and image alike, so stray writes are looked for in bytes that are mostly
    // not zero.
    GuardedImage(EKPixelFormat fmt, int w, std::mt19937 &rng)
    {
        EXPECT_EQ(ek_image_fill_linesizes(linesize, fmt, w), 0);
        size = ek_image_fill_pointers(data, fmt, 2, nullptr, linesize);
        block.resize(size + 2 * guard);
        for (uint8_t &b : block)
            b = static_cast<uint8_t>(rng());
        ek_image_fill_pointers(data, fmt, 2, block.data() + guard, linesize);
    }
    uint8_t *line(int plane, int y) { return data[plane] + y * linesize[plane]; }
};

// Every component of every format, read and written at many offsets and
// widths (the widths around each loop's vector length included), against
// the plain rules; a write touches nothing the rules do not.
TEST(PixFmtLines, EveryShapeFollowsThePlainRules)
{
    std::mt19937 rng(23);
    // Odd and not a multiple of 4, so the subsampled lines end in a partly covered sample: 45
    // pixels give 23 at a shift of 1 and 12 at a shift of 2.
    constexpr int width = 45;
    for (const Row &row : rows) {
        const EKPixFmtDescriptor *desc = desc_of(row.enumerator);
        if (desc->flags & EK_PIX_FMT_FLAG_HWACCEL)
            continue;
        SCOPED_TRACE(desc->name);
        for (int c = 0; c < desc->nb_components; c++) {
            const bool chroma = c == 1 || c == 2;
            const int samples = chroma ? -((-width) >> desc->chroma_shift_w) : width;
            const int plane = desc->comp[c].plane;
            const unsigned limit = 1u << (desc->comp[c].depth_m1 + 1);
            for (int x : {0, 1, 2, 3, 5}) {
                for (int w : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
                    // Subsampled lines are shorter, and the longer spans do not fit in them.
                    if (x + w > samples)
                        continue;
                    GuardedImage image(row.enumerator, width, rng);
                    // One element more than is read, holding a marker that must still be there
                    // afterwards. With w = 0 the marker is all there is.
                    std::vector<uint16_t> got(w + 1, 0xEEEE);
                    ek_read_image_line(got.data(), image.data, image.linesize, desc, x, 1, c, w, 0);
                    for (int i = 0; i < w; i++)
                        ASSERT_EQ(got[i], reference::read(desc, image.line(plane, 1), c, x + i))
                            << "component " << c << " x " << x << " w " << w << " pixel " << i;
                    EXPECT_EQ(got[w], 0xEEEE);

                    // Copied before the write, noise and guards included. The plain rules are then
                    // applied to the copy and the library to the image.
                    std::vector<uint8_t> expected = image.block;
                    std::vector<uint16_t> values(w);
                    for (uint16_t &v : values)
                        v = static_cast<uint16_t>(rng() % limit);
                    // The line's distance from the start of the block, applied to the copy, since
                    // the image's pointers lead only into its own block.
                    uint8_t *expected_line = expected.data() + (image.line(plane, 1) - image.block.data());
                    for (int i = 0; i < w; i++)
                        reference::write(desc, expected_line, c, x + i, values[i]);
                    ek_write_image_line(values.data(), image.data, image.linesize, desc, x, 1, c, w);
                    // The whole block is compared, so besides wrong samples this finds changes to
                    // other components, the other line and the guards.
                    ASSERT_EQ(image.block, expected) << "component " << c << " x " << x << " w " << w;
                }
            }
        }
    }
}

// uyyvyy411 lines of every width up to three groups, in planes sized
// exactly by ek_image_get_linesize and fenced by guard bytes: every luma
// sample lands on its byte of its group, each component reads back what was
// written, and nothing outside the line changes.
TEST(PixFmtLines, Uyyvyy411LumaStaysInsideItsLine)
{
    const EKPixFmtDescriptor *desc = desc_of(EK_PIX_FMT_UYYVYY411);
    // 13 is one pixel beyond three full groups, so each possible remainder occurs with at least
    // three widths.
    for (int w = 1; w <= 13; w++) {
        const int linesize = ek_image_get_linesize(EK_PIX_FMT_UYYVYY411, w, 0);
        // A started group takes its full six bytes: 5 pixels need 12.
        ASSERT_EQ(linesize, 6 * ((w + 3) / 4));
        constexpr size_t guard = 16;
        // A block of exactly the line, so that AddressSanitizer sees any
        // access past it; the guards around a copy catch it in every build.
        std::vector<uint8_t> exact(linesize);
        std::vector<uint8_t> fenced(linesize + 2 * guard, 0xA5);
        for (uint8_t *line : {exact.data(), fenced.data() + guard}) {
            // Writes only add bits, so the line has to be cleared first, in the fenced copy of its
            // 0xA5 filling too.
            std::fill(line, line + linesize, 0);
            uint8_t *data[4] = {line};
            const int linesizes[4] = {linesize};
            // Each group of four pixels shares one sample of each chroma component, and a started
            // group has its own.
            std::vector<uint16_t> luma(w), u((w + 3) / 4), v((w + 3) / 4);
            for (int i = 0; i < w; i++)
                luma[i] = static_cast<uint16_t>(0x10 + i);
            // The three components get separate value ranges, from 0x10, 0x80 and 0xC0 up, so a
            // sample on the wrong byte cannot pass for the right one.
            for (size_t i = 0; i < u.size(); i++) {
                u[i] = static_cast<uint16_t>(0x80 + i);
                v[i] = static_cast<uint16_t>(0xC0 + i);
            }
            ek_write_image_line(luma.data(), data, linesizes, desc, 0, 0, 0, w);
            // The count is in samples of the component, not in pixels.
            ek_write_image_line(u.data(), data, linesizes, desc, 0, 0, 1, static_cast<int>(u.size()));
            ek_write_image_line(v.data(), data, linesizes, desc, 0, 0, 2, static_cast<int>(v.size()));
            for (int i = 0; i < w; i++)
                EXPECT_EQ(line[reference::luma_411(i)], luma[i]) << "width " << w << " pixel " << i;
            for (size_t i = 0; i < u.size(); i++) {
                // Chroma sits at bytes 0 and 3 of each group, between the luma bytes.
                EXPECT_EQ(line[6 * i], u[i]);
                EXPECT_EQ(line[6 * i + 3], v[i]);
            }
            const uint8_t *const cdata[4] = {line};
            std::vector<uint16_t> back(w);
            ek_read_image_line(back.data(), cdata, linesizes, desc, 0, 0, 0, w, 0);
            EXPECT_EQ(back, luma) << "width " << w;
            // A span that starts inside a group.
            if (w > 3) {
                std::vector<uint16_t> tail(w - 3);
                // Pixel 3 is the last of its group, at byte 5, so the second pixel read already
                // has to step over the next group's first chroma byte.
                ek_read_image_line(tail.data(), cdata, linesizes, desc, 3, 0, 0, w - 3, 0);
                EXPECT_TRUE(std::equal(tail.begin(), tail.end(), luma.begin() + 3)) << "width " << w;
            }
        }
        // Checked once the writes and reads are done. Only the fenced copy has guards; the exact
        // block relies on AddressSanitizer.
        for (size_t i = 0; i < guard; i++) {
            EXPECT_EQ(fenced[i], 0xA5) << "width " << w;
            EXPECT_EQ(fenced[guard + linesize + i], 0xA5) << "width " << w;
        }
    }
}

}  // namespace
