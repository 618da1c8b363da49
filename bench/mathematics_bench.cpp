// ek_rescale_rnd beside the plain 64-bit algorithm it must match: the same
// inputs through the library's path for this compiler (a native 128-bit
// division where available) and through the portable bit-serial path.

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

// Inputs inside the contract whose results fit: a below 2^(62 - shift),
// b and c of about shift bits, so the product needs more than 64 bits
// whenever shift is large.
std::vector<Input> inputs(int shift)
{
    std::mt19937_64 rng(42);
    std::vector<Input> v(4096);
    const uint64_t term_mask = (uint64_t{1} << shift) - 1;
    for (Input &in : v) {
        in.b = static_cast<int64_t>((rng() & term_mask) | (uint64_t{1} << (shift - 1)));
        in.c = static_cast<int64_t>((rng() & term_mask) | (uint64_t{1} << (shift - 1)));
        in.a = static_cast<int64_t>(rng() >> (shift + 2));
        if (rng() & 1)
            in.a = -in.a;
    }
    return v;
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
    if (Rescale != ek::rescale_rnd_portable)
        state.SetLabel(ek::rescale_has_wide_path() ? "native 128/64 division" : "bit-serial division");
}

int64_t exported(int64_t a, int64_t b, int64_t c, int rnd)
{
    return ek_rescale_rnd(a, b, c, static_cast<EKRounding>(rnd));
}

// Argument: the bit length of b and c. 20 stays on the 64-bit path, the
// others take the 128-bit one.
BENCHMARK(run<exported>)->Name("ek_rescale_rnd")->Arg(20)->Arg(34)->Arg(48)->Arg(60);
BENCHMARK(run<ek::rescale_rnd_portable>)->Name("portable_64bit")->Arg(20)->Arg(34)->Arg(48)->Arg(60);

}  // namespace
