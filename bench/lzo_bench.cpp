// LZO1X decoding beside liblzo2's bounds-checked decoder on the same streams:
// text and binary data compressed by liblzo2 at levels 1 and 999, from
// 16-byte packets to 1 MiB. Below 1 MiB each run decodes 16 different
// streams in turn, so neither decoder gets to learn one stream's branches.
// Each case is registered beside its peer, so a run shows the two in a row
// (add --benchmark_enable_random_interleaving=true to interleave
// repetitions as well).

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ekutil/lzo.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t source_size = size_t{1} << 20;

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

Bytes compress(const uint8_t *in, size_t n, bool best)
{
    Bytes out(n + n / 16 + 64 + 3);
    std::vector<unsigned char> work(best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
    lzo_uint len = out.size();
    if (best)
        lzo1x_999_compress(in, n, out.data(), &len, work.data());
    else
        lzo1x_1_compress(in, n, out.data(), &len, work.data());
    out.resize(len);
    return out;
}

struct Kind {
    const char *name;
    bool text;
    bool best;
};

constexpr Kind kinds[] = {
    {"text/lzo1x_1", true, false},
    {"text/lzo1x_999", true, true},
    {"binary/lzo1x_1", false, false},
    {"binary/lzo1x_999", false, true},
};

constexpr size_t sizes[] = {16, 64, 188, 1024, source_size};

// The plain inputs of one case are slices of one generated source, spread
// over it, each compressed on its own.
struct Case {
    size_t plain_size = 0;
    std::vector<Bytes> streams;
};

// Built on first use and kept for every repetition.
const Case &get_case(size_t kind_index, size_t size_index)
{
    static const Bytes text = text_data(source_size), binary = binary_data(source_size);
    static Case cases[std::size(kinds)][std::size(sizes)];
    Case &c = cases[kind_index][size_index];
    if (c.streams.empty()) {
        lzo_init();
        const Kind &kind = kinds[kind_index];
        const size_t size = sizes[size_index];
        const Bytes &source = kind.text ? text : binary;
        const size_t count = size < source_size ? 16 : 1;
        c.plain_size = size;
        for (size_t k = 0; k < count; ++k) {
            const size_t at = count > 1 ? k * ((source_size - size) / (count - 1)) : 0;
            c.streams.push_back(compress(source.data() + at, size, kind.best));
        }
    }
    return c;
}

void finish(benchmark::State &state, const Case &c)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.streams.size() * c.plain_size));
}

void decode_ek(benchmark::State &state, size_t kind, size_t size)
{
    const Case &c = get_case(kind, size);
    Bytes out(c.plain_size);
    for (auto _ : state) {
        for (const Bytes &stream : c.streams) {
            int outlen = static_cast<int>(out.size());
            int inlen = static_cast<int>(stream.size());
            benchmark::DoNotOptimize(ek_lzo1x_decode(out.data(), &outlen, stream.data(), &inlen));
            benchmark::ClobberMemory();
        }
    }
    finish(state, c);
}

void decode_liblzo2(benchmark::State &state, size_t kind, size_t size)
{
    const Case &c = get_case(kind, size);
    Bytes out(c.plain_size);
    for (auto _ : state) {
        for (const Bytes &stream : c.streams) {
            lzo_uint outlen = out.size();
            benchmark::DoNotOptimize(
                lzo1x_decompress_safe(stream.data(), stream.size(), out.data(), &outlen, nullptr));
            benchmark::ClobberMemory();
        }
    }
    finish(state, c);
}

const bool registered = [] {
    for (size_t kind = 0; kind < std::size(kinds); ++kind)
        for (size_t size = 0; size < std::size(sizes); ++size) {
            const std::string name =
                std::string("lzo1x_decode/") + kinds[kind].name + "/" + std::to_string(sizes[size]);
            benchmark::RegisterBenchmark((name + "/ekutil").c_str(), decode_ek, kind, size);
            benchmark::RegisterBenchmark((name + "/liblzo2").c_str(), decode_liblzo2, kind, size);
        }
    return true;
}();

}  // namespace
