// Image copies and the generic line reader and writer, beside the code a
// user would write by hand for one known format.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "ekutil/image.h"
#include "ekutil/mem.h"
#include "ekutil/pixfmt.h"

namespace {

constexpr int width = 1920, height = 1080;

// Owns one pixel buffer that starts at data[0] and is released through that pointer, so the frame
// must outlive every use of its planes.
struct Frame {
    uint8_t *data[4];
    int linesize[4];
    Frame(EKPixelFormat fmt, int align, int w = width, int h = height)
    {
        const int size = ek_image_alloc(data, linesize, w, h, fmt, align);
        // Writing the whole buffer up front gives the readers defined bytes and touches the memory
        // before any timing starts.
        std::memset(data[0], 0x5A, static_cast<size_t>(size));
    }
    ~Frame() { ek_free(data[0]); }
};

// ---------------------------------------------------------------- copies

void BM_ImageCopyYuv420p(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Frame src(EK_PIX_FMT_YUV420P, 32, w, h), dst(EK_PIX_FMT_YUV420P, 64, w, h);
    for (auto _ : state) {
        ek_image_copy(dst.data, dst.linesize, src.data, src.linesize, EK_PIX_FMT_YUV420P, w, h);
        benchmark::DoNotOptimize(dst.data[0]);
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the stores or
        // merge passes.
        benchmark::ClobberMemory();
    }
    // Two chroma planes at a quarter of the luma size make 3/2 bytes per pixel: 16x16 counts as
    // 384 bytes. The iteration count comes first, so the product is computed in 64 bits.
    state.SetBytesProcessed(state.iterations() * w * h * 3 / 2);
}

// The peer: line-by-line memcpy of the three planes of a known yuv420p frame.
void BM_MemcpyLinesYuv420p(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Frame src(EK_PIX_FMT_YUV420P, 32, w, h), dst(EK_PIX_FMT_YUV420P, 64, w, h);
    for (auto _ : state) {
        for (int plane = 0; plane < 3; plane++) {
            // Chroma is halved in both directions, rounding up so an odd last column or row is
            // kept: 1920x1080 gives 960x540, and a width of 5 would give 3.
            const int pw = plane ? (w + 1) / 2 : w, ph = plane ? (h + 1) / 2 : h;
            for (int y = 0; y < ph; y++)
                std::memcpy(dst.data[plane] + y * dst.linesize[plane], src.data[plane] + y * src.linesize[plane],
                            static_cast<size_t>(pw));
        }
        benchmark::DoNotOptimize(dst.data[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * w * h * 3 / 2);
}

// A full frame, a frame whose lines are padded differently in source and
// destination, and a small block.
BENCHMARK(BM_ImageCopyYuv420p)->Args({width, height})->Args({1916, height})->Args({16, 16});
// The sizes must match those of the generic copy, or the two results cannot be compared.
BENCHMARK(BM_MemcpyLinesYuv420p)->Args({width, height})->Args({1916, height})->Args({16, 16});

// ---------------------------------------------------------------- lines

// Our generic reader and writer on one component, line after line of a
// frame (argument: the line width; narrow lines start at a varying x).
void BM_ReadImageLine(benchmark::State &state, EKPixelFormat format, int component)
{
    const int w = static_cast<int>(state.range(0));
    Frame frame(format, 32);
    // Sized for the widest span, so the width argument must not exceed 1920.
    uint16_t line[width];
    const EKPixFmtDescriptor *desc = &ek_pix_fmt_descriptors[format];
    for (auto _ : state) {
        // The start is taken modulo width - w + 1, so x + w never passes the end of the row. A
        // full line always starts at 0; with w = 4 the modulus is 1917, so row 239 starts at 1912
        // and row 240 wraps to 3.
        for (int y = 0; y < height; y++)
            ek_read_image_line(line, frame.data, frame.linesize, desc, (y * 8) % (width - w + 1), y, component, w,
                               0);
        benchmark::DoNotOptimize(line);
    }
    // An item is one sample of one component, so a 4-pixel run counts 4320 items per pass.
    state.SetItemsProcessed(state.iterations() * w * height);
}

void BM_WriteImageLine(benchmark::State &state, EKPixelFormat format, int component)
{
    const int w = static_cast<int>(state.range(0));
    Frame frame(format, 32);
    uint16_t line[width];
    // The ramp repeats 0 to 31, which fits every component written here, the narrowest being the
    // 6-bit green.
    for (int x = 0; x < width; x++)
        line[x] = static_cast<uint16_t>(x & 31);
    const EKPixFmtDescriptor *desc = &ek_pix_fmt_descriptors[format];
    for (auto _ : state) {
        for (int y = 0; y < height; y++)
            ek_write_image_line(line, frame.data, frame.linesize, desc, (y * 8) % (width - w + 1), y, component, w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * height);
}

// The peers: loops written for one component of one format, the way the
// generic functions are called (a call per line, a start pixel and a width).
struct Rgb24Green {
    static constexpr EKPixelFormat format = EK_PIX_FMT_RGB24;
    static void read(uint16_t *dst, const uint8_t *line, int x, int w)
    {
        // Green is the second of three bytes, so pixel 10 is read from byte 31 of the line.
        const uint8_t *p = line + 3 * x + 1;
        for (int i = 0; i < w; i++)
            dst[i] = p[3 * i];
    }
    // Merges the sample into the byte with OR, so bits already set in the frame stay set: 0x5A
    // with sample 5 becomes 0x5F. Writing the same samples again changes nothing.
    static void write(const uint16_t *src, uint8_t *line, int x, int w)
    {
        uint8_t *p = line + 3 * x + 1;
        for (int i = 0; i < w; i++)
            p[3 * i] = static_cast<uint8_t>(p[3 * i] | src[i]);
    }
};

struct Rgb565beGreen {
    static constexpr EKPixelFormat format = EK_PIX_FMT_RGB565BE;
    static void read(uint16_t *dst, const uint8_t *line, int x, int w)
    {
        const uint8_t *p = line + 2 * x;
        // The high byte comes first and green sits in bits 5 to 10. Bytes 07 E0 form 0x07E0, which
        // shifts down to 63.
        for (int i = 0; i < w; i++)
            dst[i] = static_cast<uint16_t>((((p[2 * i] << 8) | p[2 * i + 1]) >> 5) & 63);
    }
    static void write(const uint16_t *src, uint8_t *line, int x, int w)
    {
        uint8_t *p = line + 2 * x;
        for (int i = 0; i < w; i++) {
            // Samples must stay below 64, as there is no mask and a larger one would spill into
            // the bits above green. The OR leaves the neighbouring components as they were.
            const unsigned word = ((p[2 * i] << 8) | p[2 * i + 1]) | (unsigned{src[i]} << 5);
            p[2 * i] = static_cast<uint8_t>(word >> 8);
            p[2 * i + 1] = static_cast<uint8_t>(word);
        }
    }
};

struct Yuv420p10leLuma {
    static constexpr EKPixelFormat format = EK_PIX_FMT_YUV420P10LE;
    static void read(uint16_t *dst, const uint8_t *line, int x, int w)
    {
        const uint8_t *p = line + 2 * x;
        // The low byte comes first and the sample fills the low ten bits. The frame's fill pattern
        // 0x5A5A therefore reads as 0x25A, or 602.
        for (int i = 0; i < w; i++)
            dst[i] = static_cast<uint16_t>((p[2 * i] | (p[2 * i + 1] << 8)) & 0x3FF);
    }
    static void write(const uint16_t *src, uint8_t *line, int x, int w)
    {
        uint8_t *p = line + 2 * x;
        for (int i = 0; i < w; i++) {
            // No mask is applied here either, so a sample above 1023 would set bits outside the
            // ten that read() returns.
            const unsigned word = (p[2 * i] | (p[2 * i + 1] << 8)) | src[i];
            p[2 * i] = static_cast<uint8_t>(word);
            p[2 * i + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
};

// Kept out of line so that each row costs a real call, as with the generic reader, and the
// compiler cannot fold the row loop into the caller.
template <typename Hand>
[[gnu::noinline]] void hand_read(uint16_t *dst, const uint8_t *line, int x, int w)
{
    Hand::read(dst, line, x, w);
}

template <typename Hand>
[[gnu::noinline]] void hand_write(const uint16_t *src, uint8_t *line, int x, int w)
{
    Hand::write(src, line, x, w);
}

template <typename Hand>
void BM_HandRead(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0));
    Frame frame(Hand::format, 32);
    uint16_t line[width];
    for (auto _ : state) {
        // Plane 0 is enough for all three peers: the RGB formats are packed into it, and luma is
        // the first plane of the YUV one. The start positions follow the same formula as in the
        // generic benchmark, so both sides touch the same pixels.
        for (int y = 0; y < height; y++)
            hand_read<Hand>(line, frame.data[0] + y * frame.linesize[0], (y * 8) % (width - w + 1), w);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * w * height);
}

template <typename Hand>
void BM_HandWrite(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0));
    Frame frame(Hand::format, 32);
    uint16_t line[width];
    // The same ramp as in the generic writer, so both sides store equal samples.
    for (int x = 0; x < width; x++)
        line[x] = static_cast<uint16_t>(x & 31);
    for (auto _ : state) {
        for (int y = 0; y < height; y++)
            hand_write<Hand>(line, frame.data[0] + y * frame.linesize[0], (y * 8) % (width - w + 1), w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * height);
}

// Whole lines and 4-pixel spans.
BENCHMARK_CAPTURE(BM_ReadImageLine, rgb24, EK_PIX_FMT_RGB24, 1)->Arg(width)->Arg(4);
// Component 1 in the generic runs pairs with the green structs and component 0 with luma; a new
// pair must keep format and component in step. The 4-pixel runs show mostly the cost of the call
// and its setup, the full lines the cost per sample.
BENCHMARK_TEMPLATE(BM_HandRead, Rgb24Green)->Arg(width)->Arg(4);
BENCHMARK_CAPTURE(BM_ReadImageLine, rgb565be, EK_PIX_FMT_RGB565BE, 1)->Arg(width)->Arg(4);
BENCHMARK_TEMPLATE(BM_HandRead, Rgb565beGreen)->Arg(width)->Arg(4);
BENCHMARK_CAPTURE(BM_ReadImageLine, yuv420p10le, EK_PIX_FMT_YUV420P10LE, 0)->Arg(width)->Arg(4);
BENCHMARK_TEMPLATE(BM_HandRead, Yuv420p10leLuma)->Arg(width)->Arg(4);

BENCHMARK_CAPTURE(BM_WriteImageLine, rgb24, EK_PIX_FMT_RGB24, 1)->Arg(width)->Arg(4);
BENCHMARK_TEMPLATE(BM_HandWrite, Rgb24Green)->Arg(width)->Arg(4);
BENCHMARK_CAPTURE(BM_WriteImageLine, rgb565be, EK_PIX_FMT_RGB565BE, 1)->Arg(width)->Arg(4);
BENCHMARK_TEMPLATE(BM_HandWrite, Rgb565beGreen)->Arg(width)->Arg(4);
BENCHMARK_CAPTURE(BM_WriteImageLine, yuv420p10le, EK_PIX_FMT_YUV420P10LE, 0)->Arg(width)->Arg(4);
BENCHMARK_TEMPLATE(BM_HandWrite, Yuv420p10leLuma)->Arg(width)->Arg(4);

}  // namespace
