// What choosing a kernel costs per call: the small inputs of media code (a
// 16-byte header, a 188-byte transport packet, one cipher block), where
// asking the kernel table is a visible part of the call, beside zlib on the
// same sizes. The _portable variants run with the flags forced to 0.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "ekutil/adler32.h"
#include "ekutil/aes.h"
#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "ekutil/sha.h"

namespace {

const std::vector<uint8_t> &data()
{
    static const std::vector<uint8_t> bytes = pseudo_random_bytes(4096, 1);
    return bytes;
}

// Flags for the run: the detected ones, or 0 for the portable code.
class Flags {
public:
    explicit Flags(bool portable) { ek_force_cpu_flags(portable ? 0 : ql_get_cpu_flags_x86()); }
    ~Flags() { ek_force_cpu_flags(ql_get_cpu_flags_x86()); }
};

void finish(benchmark::State &state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

template <bool Portable>
void BM_crc32_le_ek(benchmark::State &state)
{
    Flags flags(Portable);
    const size_t n = static_cast<size_t>(state.range(0));
    const EKCRC *table = ek_crc_get_table(EK_CRC_ID_32_LE);
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_crc(table, 0xFFFFFFFF, data().data(), n));
    finish(state, n);
}

// A caller's table of the same CRC: the kernel is chosen from its contents.
void BM_crc32_le_caller_table_ek(benchmark::State &state)
{
    Flags flags(false);
    static EKCRC table[1024];
    ek_crc_init(table, 1, 32, 0xEDB88320, sizeof(table));
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_crc(table, 0xFFFFFFFF, data().data(), n));
    finish(state, n);
}

void BM_crc32_le_zlib(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data().data(), static_cast<uInt>(n)));
    finish(state, n);
}

// The MSB-first CRC-32 has no kernel; the table check is all it pays.
template <bool Portable>
void BM_crc32_msb_ek(benchmark::State &state)
{
    Flags flags(Portable);
    const size_t n = static_cast<size_t>(state.range(0));
    const EKCRC *table = ek_crc_get_table(EK_CRC_ID_32);
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_crc(table, 0xFFFFFFFF, data().data(), n));
    finish(state, n);
}

template <bool Portable>
void BM_adler32_ek(benchmark::State &state)
{
    Flags flags(Portable);
    const unsigned n = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_adler32_update(1, data().data(), n));
    finish(state, n);
}

void BM_adler32_zlib(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1, data().data(), static_cast<uInt>(n)));
    finish(state, n);
}

template <bool Portable>
void BM_aes128_cbc_decrypt_ek(benchmark::State &state)
{
    Flags flags(Portable);
    std::vector<uint64_t> storage((static_cast<size_t>(ek_aes_size) + 7) / 8);
    auto *ctx = reinterpret_cast<EKAES *>(storage.data());
    ek_aes_init(ctx, data().data(), 128, 1);
    const int blocks = static_cast<int>(state.range(0) / 16);
    uint8_t out[4096], iv[16] = {};
    for (auto _ : state) {
        ek_aes_crypt(ctx, out, data().data(), blocks, iv, 1);
        benchmark::DoNotOptimize(out[0]);
    }
    finish(state, static_cast<size_t>(blocks) * 16);
}

// A whole message: the kernel is chosen once, when it starts.
template <bool Portable>
void BM_sha256_message_ek(benchmark::State &state)
{
    Flags flags(Portable);
    std::vector<uint64_t> storage((static_cast<size_t>(ek_sha_size) + 7) / 8);
    auto *ctx = reinterpret_cast<EKSHA *>(storage.data());
    const unsigned n = static_cast<unsigned>(state.range(0));
    uint8_t digest[32];
    for (auto _ : state) {
        ek_sha_init(ctx, 256);
        ek_sha_update(ctx, data().data(), n);
        ek_sha_final(ctx, digest);
        benchmark::DoNotOptimize(digest[0]);
    }
    finish(state, n);
}

}  // namespace

BENCHMARK(BM_crc32_le_ek<false>)->Arg(16)->Arg(64)->Arg(188)->Arg(1024);
BENCHMARK(BM_crc32_le_ek<true>)->Arg(16)->Arg(64)->Arg(188)->Arg(1024);
BENCHMARK(BM_crc32_le_caller_table_ek)->Arg(64)->Arg(188)->Arg(1024);
BENCHMARK(BM_crc32_le_zlib)->Arg(16)->Arg(64)->Arg(188)->Arg(1024);
BENCHMARK(BM_crc32_msb_ek<false>)->Arg(188);
BENCHMARK(BM_crc32_msb_ek<true>)->Arg(188);
BENCHMARK(BM_adler32_ek<false>)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_adler32_ek<true>)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_adler32_zlib)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_aes128_cbc_decrypt_ek<false>)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_aes128_cbc_decrypt_ek<true>)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_sha256_message_ek<false>)->Arg(55)->Arg(64);
BENCHMARK(BM_sha256_message_ek<true>)->Arg(55)->Arg(64);
