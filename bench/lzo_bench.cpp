// LZO1X decoding beside liblzo2's bounds-checked decoder on the same streams.

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ekutil/lzo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data: words from a small vocabulary with some numbers.
Bytes text_data(size_t n)
{
    std::mt19937 rng(1);
    const char *words[] = {"stream ", "packet ", "frame ", "codec ", "the ", "of ", "timestamp ", "buffer ",
                           "\n", "audio ", "video ", "sample "};
    Bytes out;
    while (out.size() < n) {
        const char *w = words[rng() % 12];
        out.insert(out.end(), w, w + std::strlen(w));
        if (rng() % 5 == 0) {
            const std::string num = std::to_string(rng() % 100000) + " ";
            out.insert(out.end(), num.begin(), num.end());
        }
    }
    out.resize(n);
    return out;
}

// Binary data: low-entropy samples with runs, as in raw media buffers.
Bytes binary_data(size_t n)
{
    std::mt19937 rng(2);
    Bytes out(n);
    uint8_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 64 == 0)
            v = static_cast<uint8_t>(rng());
        out[i] = static_cast<uint8_t>(v + (rng() % 4));
        if (rng() % 512 == 0) {
            const size_t run = std::min(n - i - 1, static_cast<size_t>(rng() % 300));
            std::memset(&out[i + 1], 0, run);
            i += run;
        }
    }
    return out;
}

Bytes compress(const Bytes &in, bool best)
{
    Bytes out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
    lzo_uint len = out.size();
    if (best)
        lzo1x_999_compress(in.data(), in.size(), out.data(), &len, work.data());
    else
        lzo1x_1_compress(in.data(), in.size(), out.data(), &len, work.data());
    out.resize(len);
    return out;
}

struct Corpus {
    Bytes plain;
    Bytes stream;
};

const Corpus &corpus(int which)
{
    static const Corpus corpora[] = {
        [] { lzo_init(); Bytes p = text_data(1 << 20); return Corpus{p, compress(p, false)}; }(),
        [] { Bytes p = text_data(1 << 20); return Corpus{p, compress(p, true)}; }(),
        [] { Bytes p = binary_data(1 << 20); return Corpus{p, compress(p, false)}; }(),
        [] { Bytes p = binary_data(1 << 20); return Corpus{p, compress(p, true)}; }(),
    };
    return corpora[which];
}

const char *corpus_name(int which)
{
    static const char *names[] = {"text/lzo1x_1", "text/lzo1x_999", "binary/lzo1x_1", "binary/lzo1x_999"};
    return names[which];
}

void BM_ek_lzo1x_decode(benchmark::State &state)
{
    const Corpus &c = corpus(static_cast<int>(state.range(0)));
    Bytes out(c.plain.size());
    for (auto _ : state) {
        int outlen = static_cast<int>(out.size());
        int inlen = static_cast<int>(c.stream.size());
        const int flags = ek_lzo1x_decode(out.data(), &outlen, c.stream.data(), &inlen);
        benchmark::DoNotOptimize(flags);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
    state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
}

void BM_lzo1x_decompress_safe(benchmark::State &state)
{
    const Corpus &c = corpus(static_cast<int>(state.range(0)));
    Bytes out(c.plain.size());
    for (auto _ : state) {
        lzo_uint outlen = out.size();
        const int rc = lzo1x_decompress_safe(c.stream.data(), c.stream.size(), out.data(), &outlen, nullptr);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plain.size()));
    state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_ek_lzo1x_decode)->DenseRange(0, 3);
BENCHMARK(BM_lzo1x_decompress_safe)->DenseRange(0, 3);

}  // namespace
