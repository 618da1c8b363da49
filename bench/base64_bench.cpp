// Base64 encoding and decoding beside libcrypto's block coder.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "ekutil/base64.h"

namespace {

std::vector<uint8_t> random_bytes(size_t n)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> b(n);
    for (auto &c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

constexpr int payload = 48 * 1024;

void BM_ek_base64_encode(benchmark::State &state)
{
    const auto in = random_bytes(payload);
    std::vector<char> out(EK_BASE64_SIZE(payload));
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_base64_encode(out.data(), static_cast<int>(out.size()), in.data(), payload));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * payload);
}

void BM_EVP_EncodeBlock(benchmark::State &state)
{
    const auto in = random_bytes(payload);
    std::vector<unsigned char> out(EK_BASE64_SIZE(payload));
    for (auto _ : state)
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), payload));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * payload);
}

void BM_ek_base64_decode(benchmark::State &state)
{
    const auto in = random_bytes(payload);
    std::vector<char> text(EK_BASE64_SIZE(payload));
    ek_base64_encode(text.data(), static_cast<int>(text.size()), in.data(), payload);
    std::vector<uint8_t> out(payload);
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_base64_decode(out.data(), text.data(), payload));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * payload);
}

void BM_EVP_DecodeBlock(benchmark::State &state)
{
    const auto in = random_bytes(payload);
    std::vector<char> text(EK_BASE64_SIZE(payload));
    ek_base64_encode(text.data(), static_cast<int>(text.size()), in.data(), payload);
    std::vector<unsigned char> out(payload + 3);
    const int text_len = static_cast<int>(text.size()) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), text_len));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * payload);
}

BENCHMARK(BM_ek_base64_encode);
BENCHMARK(BM_EVP_EncodeBlock);
BENCHMARK(BM_ek_base64_decode);
BENCHMARK(BM_EVP_DecodeBlock);

}  // namespace
