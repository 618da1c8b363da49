// Image copies and the generic line reader, beside the code a user would write
// by hand for one known format.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "ekutil/image.h"
#include "ekutil/mem.h"
#include "ekutil/pixfmt.h"

namespace {

constexpr int width = 1920, height = 1080;

struct Frame {
    uint8_t *data[4];
    int linesize[4];
    Frame(EKPixelFormat fmt, int align) { ek_image_alloc(data, linesize, width, height, fmt, align); }
    ~Frame() { ek_free(data[0]); }
};

void BM_ImageCopyYuv420p(benchmark::State &state)
{
    Frame src(EK_PIX_FMT_YUV420P, 32), dst(EK_PIX_FMT_YUV420P, 64);
    std::memset(src.data[0], 7, static_cast<size_t>(src.linesize[0]) * height * 3 / 2);
    for (auto _ : state) {
        ek_image_copy(dst.data, dst.linesize, src.data, src.linesize, EK_PIX_FMT_YUV420P, width, height);
        benchmark::DoNotOptimize(dst.data[0]);
    }
    state.SetBytesProcessed(state.iterations() * width * height * 3 / 2);
}
BENCHMARK(BM_ImageCopyYuv420p);

// The peer: line-by-line memcpy of the three planes of a known yuv420p frame.
void BM_MemcpyLinesYuv420p(benchmark::State &state)
{
    Frame src(EK_PIX_FMT_YUV420P, 32), dst(EK_PIX_FMT_YUV420P, 64);
    std::memset(src.data[0], 7, static_cast<size_t>(src.linesize[0]) * height * 3 / 2);
    for (auto _ : state) {
        for (int plane = 0; plane < 3; plane++) {
            const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
            for (int y = 0; y < h; y++)
                std::memcpy(dst.data[plane] + y * dst.linesize[plane], src.data[plane] + y * src.linesize[plane],
                            static_cast<size_t>(w));
        }
        benchmark::DoNotOptimize(dst.data[0]);
    }
    state.SetBytesProcessed(state.iterations() * width * height * 3 / 2);
}
BENCHMARK(BM_MemcpyLinesYuv420p);

// Our generic reader on the green component (component 1) of a whole frame.
void BM_ReadImageLineGreen(benchmark::State &state, EKPixelFormat format, int component)
{
    Frame frame(format, 32);
    uint16_t line[width];
    const EKPixFmtDescriptor *desc = &ek_pix_fmt_descriptors[format];
    for (auto _ : state) {
        for (int y = 0; y < height; y++)
            ek_read_image_line(line, frame.data, frame.linesize, desc, 0, y, component, width, 0);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK_CAPTURE(BM_ReadImageLineGreen, rgb24, EK_PIX_FMT_RGB24, 1);

// The peer: a loop written for rgb24's green byte.
void BM_HandLoopRgb24Green(benchmark::State &state)
{
    Frame frame(EK_PIX_FMT_RGB24, 32);
    uint16_t line[width];
    for (auto _ : state) {
        for (int y = 0; y < height; y++) {
            const uint8_t *p = frame.data[0] + y * frame.linesize[0] + 1;
            for (int x = 0; x < width; x++)
                line[x] = p[3 * x];
            benchmark::DoNotOptimize(line);
        }
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_HandLoopRgb24Green);

BENCHMARK_CAPTURE(BM_ReadImageLineGreen, rgb565be, EK_PIX_FMT_RGB565BE, 1);

void BM_HandLoopRgb565beGreen(benchmark::State &state)
{
    Frame frame(EK_PIX_FMT_RGB565BE, 32);
    uint16_t line[width];
    for (auto _ : state) {
        for (int y = 0; y < height; y++) {
            const uint8_t *p = frame.data[0] + y * frame.linesize[0];
            for (int x = 0; x < width; x++)
                line[x] = static_cast<uint16_t>((((p[2 * x] << 8) | p[2 * x + 1]) >> 5) & 63);
            benchmark::DoNotOptimize(line);
        }
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_HandLoopRgb565beGreen);

}  // namespace
