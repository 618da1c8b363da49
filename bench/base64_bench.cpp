// Base64 encoding and decoding beside libcrypto's block coder, from a 3-byte
// tail to 1 MiB. Below 1 MiB each run codes 16 different inputs in turn.
// Every size runs three ways in a row: ekutil with the processor's kernels,
// ekutil with the flags forced to 0 (the portable code), and libcrypto (add
// --benchmark_enable_random_interleaving=true to interleave repetitions as
// well).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ekutil/base64.h"
#include "ekutil/cpu.h"

namespace {

constexpr size_t sizes[] = {3, 16, 48, 60, 64, 188, 1024, size_t{1} << 20};

struct Case {
    size_t size = 0;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<char>> texts;  // NUL-terminated encodings
    // Room for the decoded bytes, as a caller sizes it from the text.
    int decoded_room() const { return static_cast<int>(texts[0].size() - 1) / 4 * 3; }
};

// Built on first use and kept for every repetition.
const Case &get_case(size_t size_index)
{
    static Case cases[std::size(sizes)];
    Case &c = cases[size_index];
    if (c.inputs.empty()) {
        std::mt19937 rng(5);
        c.size = sizes[size_index];
        const size_t count = c.size < (size_t{1} << 20) ? 16 : 1;
        for (size_t k = 0; k < count; ++k) {
            std::vector<uint8_t> in(c.size);
            for (auto &b : in)
                b = static_cast<uint8_t>(rng());
            std::vector<char> text(EK_BASE64_SIZE(c.size));
            ek_base64_encode(text.data(), static_cast<int>(text.size()), in.data(), static_cast<int>(c.size));
            c.inputs.push_back(std::move(in));
            c.texts.push_back(std::move(text));
        }
    }
    return c;
}

void finish(benchmark::State &state, const Case &c)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.inputs.size() * c.size));
}

// The flags forced to 0 for the run select the portable code.
struct Flags {
    explicit Flags(bool portable)
    {
        if (portable)
            ek_force_cpu_flags(0);
    }
    ~Flags() { ek_force_cpu_flags(ql_get_cpu_flags_x86()); }
};

void encode_ek(benchmark::State &state, size_t size, bool portable)
{
    const Case &c = get_case(size);
    const Flags flags(portable);
    std::vector<char> out(EK_BASE64_SIZE(c.size));
    for (auto _ : state)
        for (const auto &in : c.inputs) {
            benchmark::DoNotOptimize(
                ek_base64_encode(out.data(), static_cast<int>(out.size()), in.data(), static_cast<int>(c.size)));
            benchmark::ClobberMemory();
        }
    finish(state, c);
}

void encode_libcrypto(benchmark::State &state, size_t size, bool)
{
    const Case &c = get_case(size);
    std::vector<unsigned char> out(EK_BASE64_SIZE(c.size));
    for (auto _ : state)
        for (const auto &in : c.inputs) {
            benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(c.size)));
            benchmark::ClobberMemory();
        }
    finish(state, c);
}

// libcrypto is given the text length; ekutil finds the end itself.
void decode_ek(benchmark::State &state, size_t size, bool portable)
{
    const Case &c = get_case(size);
    const Flags flags(portable);
    std::vector<uint8_t> out(static_cast<size_t>(c.decoded_room()));
    for (auto _ : state)
        for (const auto &text : c.texts) {
            benchmark::DoNotOptimize(ek_base64_decode(out.data(), text.data(), c.decoded_room()));
            benchmark::ClobberMemory();
        }
    finish(state, c);
}

void decode_libcrypto(benchmark::State &state, size_t size, bool)
{
    const Case &c = get_case(size);
    std::vector<unsigned char> out(static_cast<size_t>(c.decoded_room()));
    const int text_length = static_cast<int>(c.texts[0].size() - 1);
    for (auto _ : state)
        for (const auto &text : c.texts) {
            benchmark::DoNotOptimize(
                EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), text_length));
            benchmark::ClobberMemory();
        }
    finish(state, c);
}

const bool registered = [] {
    using Run = void (*)(benchmark::State &, size_t, bool);
    const struct {
        const char *name;
        Run ek, peer;
    } operations[] = {{"encode", encode_ek, encode_libcrypto}, {"decode", decode_ek, decode_libcrypto}};
    for (const auto &op : operations)
        for (size_t size = 0; size < std::size(sizes); ++size) {
            const std::string name = std::string("base64_") + op.name + "/" + std::to_string(sizes[size]);
            benchmark::RegisterBenchmark((name + "/ekutil").c_str(), op.ek, size, false);
            benchmark::RegisterBenchmark((name + "/ekutil_portable").c_str(), op.ek, size, true);
            benchmark::RegisterBenchmark((name + "/libcrypto").c_str(), op.peer, size, false);
        }
    return true;
}();

}  // namespace
