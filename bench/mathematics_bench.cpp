// ek_rescale_rnd beside what a user would write instead, unsigned __int128
// arithmetic, and beside the library's own portable path: the same inputs
// through each.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ekutil/mathematics.h"
#include "internal/wide_arith.h"

namespace {

struct Input {
    int64_t a, b, c;
};

constexpr int mixed_widths[] = {31, 34, 48, 60};

// Inputs inside the contract whose results fit: b and c of `width` bits, a
// below 2^(62 - width), so the product needs more than 64 bits whenever
// width is large. A width of 0 cycles through mixed_widths, input by input.
std::vector<Input> inputs(int width)
{
    std::mt19937_64 rng(42);
    std::vector<Input> v(4096);
    for (size_t i = 0; i < v.size(); ++i) {
        const int bits = width ? width : mixed_widths[i % std::size(mixed_widths)];
        const uint64_t term_mask = (uint64_t{1} << bits) - 1;
        Input &in = v[i];
        in.b = static_cast<int64_t>((rng() & term_mask) | (uint64_t{1} << (bits - 1)));
        in.c = static_cast<int64_t>((rng() & term_mask) | (uint64_t{1} << (bits - 1)));
        in.a = static_cast<int64_t>(rng() >> (bits + 2));
        if (rng() & 1)
            in.a = -in.a;
    }
    // The widths of the mix follow no pattern a branch predictor could learn.
    if (!width)
        std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// The peer: a * b / c rounded to nearest, halves away from zero, in the
// compiler's 128-bit integers.
int64_t int128_reference(int64_t a, int64_t b, int64_t c, int)
{
    __extension__ typedef unsigned __int128 u128;
    const uint64_t magnitude = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const u128 product = static_cast<u128>(magnitude) * static_cast<uint64_t>(b) + static_cast<uint64_t>(c / 2);
    const auto q = static_cast<int64_t>(product / static_cast<uint64_t>(c));
    return a < 0 ? -q : q;
}

int64_t exported(int64_t a, int64_t b, int64_t c, int rnd)
{
    return ek_rescale_rnd(a, b, c, static_cast<EKRounding>(rnd));
}

template <int64_t (*Rescale)(int64_t, int64_t, int64_t, int)>
void run(benchmark::State &state)
{
    const std::vector<Input> v = inputs(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const Input &in = v[i++ & 4095];
        benchmark::DoNotOptimize(Rescale(in.a, in.b, in.c, EK_ROUND_NEAREST));
    }
    state.SetItemsProcessed(state.iterations());
    if (Rescale == exported)
        state.SetLabel(ek::rescale_has_wide_path() ? "native 128/64 division" : "bit-serial division");
}

// Argument: the bit length of b and c, 0 for the mix. 31 stays on the
// 64-bit path, the others take the 128-bit one.
BENCHMARK(run<exported>)->Name("ek_rescale_rnd")->Arg(0)->Arg(31)->Arg(34)->Arg(48)->Arg(60);
BENCHMARK(run<int128_reference>)->Name("int128_reference")->Arg(0)->Arg(31)->Arg(34)->Arg(48)->Arg(60);
BENCHMARK(run<ek::rescale_rnd_portable>)->Name("portable_64bit")->Arg(0)->Arg(31)->Arg(34)->Arg(48)->Arg(60);

}  // namespace
