// Option strings of growing length: ek_set_options_string() over "a=1:a=1:..."
// and over one long value, beside the C library splitting the same text with
// strtok_r() and reading each value with strtol() (a floor: no quoting, no
// escapes, no expressions, no option lookup).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ekutil/log.h"
#include "ekutil/opt.h"
#include "ekutil/version.h"

namespace {

struct Settings {
    const EKClass *cls;
    int a;
};

const EKOption settings_options[] = {
    {"a", nullptr, offsetof(Settings, a), EK_OPT_TYPE_INT, {.number = 0}, 0, 100, 0, nullptr},
    {nullptr, nullptr, 0, EK_OPT_TYPE_FLAGS, {.number = 0}, 0, 0, 0, nullptr},
};

const EKClass settings_class = {"settings", ek_default_item_name, settings_options, EKUTIL_VERSION_INT,
                                0, 0, nullptr, nullptr};

// "a=1:" repeated to size bytes.
std::string pairs_text(size_t size)
{
    std::string text;
    text.reserve(size);
    while (text.size() + 4 <= size)
        text += "a=1:";
    return text;
}

// One pair whose value is size bytes of digits: cut into tokens of 255
// characters, each read as an expression.
std::string long_value_text(size_t size)
{
    std::string text = "a=";
    text.append(size, '0');
    return text;
}

void run_ek(benchmark::State &state, const std::string &text)
{
    Settings settings{&settings_class, 0};
    int pairs = 0;
    for (auto _ : state) {
        pairs = ek_set_options_string(&settings, text.c_str(), "=", ":");
        if (pairs < 0) {
            state.SkipWithError("ek_set_options_string failed");
            return;
        }
        benchmark::DoNotOptimize(settings.a);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["pairs"] = pairs;
}

void run_libc(benchmark::State &state, const std::string &text)
{
    std::string copy;
    for (auto _ : state) {
        copy = text;
        long sum = 0;
        char *pair_state = nullptr;
        for (char *pair = strtok_r(copy.data(), ":", &pair_state); pair; pair = strtok_r(nullptr, ":", &pair_state)) {
            char *value = std::strchr(pair, '=');
            if (value)
                sum += std::strtol(value + 1, nullptr, 10);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ek_set_options_string_pairs(benchmark::State &state)
{
    ek_log_set_level(EK_LOG_QUIET);
    run_ek(state, pairs_text(static_cast<size_t>(state.range(0))));
}

void BM_libc_split_pairs(benchmark::State &state)
{
    run_libc(state, pairs_text(static_cast<size_t>(state.range(0))));
}

void BM_ek_set_options_string_long_value(benchmark::State &state)
{
    ek_log_set_level(EK_LOG_QUIET);
    run_ek(state, long_value_text(static_cast<size_t>(state.range(0))));
}

void BM_libc_split_long_value(benchmark::State &state)
{
    run_libc(state, long_value_text(static_cast<size_t>(state.range(0))));
}

// 64 KB, 640 KB and 6.4 MB.
#define OPT_SIZES ->Arg(64000)->Arg(640000)->Arg(6400000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_ek_set_options_string_pairs) OPT_SIZES;
BENCHMARK(BM_libc_split_pairs) OPT_SIZES;
BENCHMARK(BM_ek_set_options_string_long_value) OPT_SIZES;
BENCHMARK(BM_libc_split_long_value) OPT_SIZES;

}  // namespace
