// Checksums, hashes and ciphers beside zlib and libcrypto, all on the same
// 1 MiB buffer.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "ekutil/adler32.h"
#include "ekutil/aes.h"
#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "ekutil/des.h"
#include "ekutil/md5.h"
#include "ekutil/rc4.h"
#include "ekutil/sha.h"
#include "internal/kernels.h"
#if defined(__x86_64__) || defined(__i386__)
#include "x86/cpu_features.h"
#endif

namespace {

constexpr size_t buffer_size = 1 << 20;

std::vector<uint8_t> &buffer()
{
    static std::vector<uint8_t> data = pseudo_random_bytes(buffer_size, 12345);
    return data;
}

std::vector<uint8_t> &output()
{
    static std::vector<uint8_t> out(buffer_size);
    return out;
}

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer_size));
}

const uint8_t key_bytes[32] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15,
                               0x88, 0x09, 0xcf, 0x4f, 0x3c, 1,    2,    3,    4,    5,    6,
                               7,    8,    9,    10,   11,   12,   13,   14,   15,   16};

// ---------------------------------------------------------------- checksums

// portable: the flags forced to 0 for the run, so the table loop runs even
// where the processor has carry-less multiplication.
void crc32_ek(benchmark::State &state, const EKCRC *table, bool portable)
{
    if (portable)
        ek_force_cpu_flags(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_crc(table, 0xFFFFFFFF, buffer().data(), buffer_size));
    ek_force_cpu_flags(ql_get_cpu_flags_x86());
    finish(state);
}

const EKCRC *extended_crc32_table()
{
    static EKCRC table[1024];
    ek_crc_init(table, 1, 32, 0xEDB88320, sizeof(table));
    return table;
}

void BM_crc32_ek(benchmark::State &state)
{
    crc32_ek(state, ek_crc_get_table(EK_CRC_ID_32_LE), false);
}

void BM_crc32_plain_ek_portable(benchmark::State &state)
{
    crc32_ek(state, ek_crc_get_table(EK_CRC_ID_32_LE), true);
}

void BM_crc32_extended_ek_portable(benchmark::State &state)
{
    crc32_ek(state, extended_crc32_table(), true);
}

void BM_crc32_zlib(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buffer().data(), buffer_size));
    finish(state);
}

void adler32_ek(benchmark::State &state, bool portable)
{
    if (portable)
        ek_force_cpu_flags(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ek_adler32_update(1, buffer().data(), buffer_size));
    ek_force_cpu_flags(ql_get_cpu_flags_x86());
    finish(state);
}

void BM_adler32_ek(benchmark::State &state)
{
    adler32_ek(state, false);
}

void BM_adler32_ek_portable(benchmark::State &state)
{
    adler32_ek(state, true);
}

void BM_adler32_zlib(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1, buffer().data(), buffer_size));
    finish(state);
}

// ---------------------------------------------------------------- hashes and ciphers

// Each case is the whole call a user makes for one input (a digest from start
// to end, or one cipher call on a context keyed beforehand or keyed in the
// same call), run three ways in one benchmark: ours with the kernels this
// processor selects ("ek"), ours with the flags forced to 0 ("portable"), and
// libcrypto with its algorithm fetched once. The three take turns in timed
// batches, so that a change in the machine's speed falls on all of them
// alike; the counters ek_ns, portable_ns and libcrypto_ns give the time per
// call (bench/ratios.py prints their ratios). Inputs shorter than 64 KiB are
// taken in turn from 16 places in the buffer, so that no case runs on one hot
// line. A block cipher takes the whole blocks of the size (176 and 184 bytes
// of a 188-byte packet).
//
//   <case>/<bytes>

using Clock = std::chrono::steady_clock;

enum Impl { ek, portable, libcrypto, impl_count };

constexpr const char *impl_counters[] = {"ek_ns", "portable_ns", "libcrypto_ns"};
constexpr int64_t cipher_sizes[] = {16, 64, 188, 1024, buffer_size};
constexpr int64_t digest_sizes[] = {0, 3, 16, 55, 64, 188, 1000, 1024, buffer_size};
constexpr size_t input_spacing = buffer_size / 16;

// ours(src, dst) and peer(src, dst) are one call each.
template <typename Ours, typename Peer>
void side_by_side(benchmark::State &state, size_t size, Ours &&ours, Peer &&peer)
{
    const int detected = ql_get_cpu_flags_x86();
    // A batch lasts a few microseconds at least, far above the clock's cost.
    const int batch = size <= 1024 ? 64 : size <= input_spacing ? 4 : 1;
    size_t place = 0;
    const auto call = [&](int impl) {
        if (impl == libcrypto)
            peer(buffer().data() + place, output().data() + place);
        else
            ours(buffer().data() + place, output().data() + place);
        if (size <= input_spacing)
            place = (place + input_spacing) % buffer_size;
    };
    Clock::duration spent[impl_count] = {};
    int64_t calls = 0;
    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < impl_count; ++turn) {
            const int impl = (first + turn) % impl_count;
            ek_force_cpu_flags(impl == portable ? 0 : detected);
            // Untimed: the kernel table follows the flags on the first call.
            call(impl);
            const Clock::time_point start = Clock::now();
            for (int n = 0; n < batch; ++n)
                call(impl);
            spent[impl] += Clock::now() - start;
            benchmark::ClobberMemory();
        }
        calls += batch;
        first = (first + 1) % impl_count;
    }
    ek_force_cpu_flags(detected);
    for (int impl = 0; impl < impl_count; ++impl)
        state.counters[impl_counters[impl]] =
            std::chrono::duration<double, std::nano>(spent[impl]).count() / static_cast<double>(calls);
    state.counters["bytes"] = static_cast<double>(size);
}

// Loads libcrypto's legacy provider (single DES, RC4) beside the default one.
void load_providers()
{
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *fallback = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)fallback;
}

void digest(benchmark::State &state, const char *name, size_t size)
{
    uint8_t out[64];
    EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
    unsigned length = 0;
    const auto peer = [&](const uint8_t *src, uint8_t *) { EVP_Digest(src, size, out, &length, md, nullptr); };
    if (std::strcmp(name, "MD5") == 0) {
        side_by_side(state, size, [&](const uint8_t *src, uint8_t *) { ek_md5_sum(out, src, static_cast<int>(size)); },
                     peer);
    } else {
        const int bits = std::strcmp(name, "SHA1") == 0 ? 160 : std::strcmp(name, "SHA224") == 0 ? 224 : 256;
        std::vector<uint64_t> storage((ek_sha_size + 7) / 8);
        EKSHA *ctx = reinterpret_cast<EKSHA *>(storage.data());
        side_by_side(
            state, size,
            [&](const uint8_t *src, uint8_t *) {
                ek_sha_init(ctx, bits);
                ek_sha_update(ctx, src, static_cast<unsigned>(size));
                ek_sha_final(ctx, out);
            },
            peer);
    }
    EVP_MD_free(md);
    benchmark::DoNotOptimize(out);
}

struct CipherCase {
    const char *name;  // the case, and libcrypto's name for the cipher
    int key_bits;
    int block_size;  // 1 for a stream cipher
    bool cbc, decrypt;
    bool key_per_call;  // the key schedule inside the measured call
};

// The cipher fetched once; the chain or stream continues between calls as it
// does in ours.
struct PeerCipher {
    PeerCipher(const CipherCase &c) : c(c)
    {
        load_providers();
        cipher = EVP_CIPHER_fetch(nullptr, c.name, nullptr);
        ctx = EVP_CIPHER_CTX_new();
        if (!cipher)
            return;
        EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt());
        EVP_CIPHER_CTX_set_key_length(ctx, c.key_bits / 8);
        rekey();
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~PeerCipher()
    {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    int encrypt() const { return c.decrypt ? 0 : 1; }
    void rekey() { EVP_CipherInit_ex(ctx, nullptr, nullptr, key_bytes, iv, encrypt()); }
    const CipherCase &c;
    EVP_CIPHER *cipher = nullptr;
    EVP_CIPHER_CTX *ctx = nullptr;
    const uint8_t iv[16] = {};
};

void cipher(benchmark::State &state, const CipherCase &c, size_t size)
{
    PeerCipher p(c);
    if (!p.cipher) {
        state.SkipWithError("cipher not available");
        return;
    }
    const int blocks = static_cast<int>(size) / c.block_size;
    const int length = blocks * c.block_size;
    int n = 0;
    const auto peer = [&](const uint8_t *src, uint8_t *dst) {
        if (c.key_per_call)
            p.rekey();
        EVP_CipherUpdate(p.ctx, dst, &n, src, length);
    };
    uint8_t iv[16] = {};
    if (std::strncmp(c.name, "AES", 3) == 0) {
        std::vector<uint64_t> storage((ek_aes_size + 7) / 8);
        EKAES *ctx = reinterpret_cast<EKAES *>(storage.data());
        ek_aes_init(ctx, key_bytes, c.key_bits, c.decrypt);
        side_by_side(
            state, size,
            [&](const uint8_t *src, uint8_t *dst) {
                if (c.key_per_call)
                    ek_aes_init(ctx, key_bytes, c.key_bits, c.decrypt);
                ek_aes_crypt(ctx, dst, src, blocks, c.cbc ? iv : nullptr, c.decrypt);
            },
            peer);
    } else if (std::strncmp(c.name, "DES", 3) == 0) {
        EKDES ctx;
        ek_des_init(&ctx, key_bytes, c.key_bits);
        side_by_side(
            state, size,
            [&](const uint8_t *src, uint8_t *dst) {
                ek_des_crypt(&ctx, dst, src, blocks, c.cbc ? iv : nullptr, c.decrypt);
            },
            peer);
    } else {
        EKRC4 ctx;
        ek_rc4_init(&ctx, key_bytes, c.key_bits);
        side_by_side(
            state, size,
            [&](const uint8_t *src, uint8_t *dst) { ek_rc4_crypt(&ctx, dst, src, static_cast<int>(size)); }, peer);
    }
}

const CipherCase cipher_cases[] = {
    {"AES-128-ECB", 128, 16, false, false, false}, {"AES-128-ECB", 128, 16, false, true, false},
    {"AES-128-CBC", 128, 16, true, false, false},  {"AES-128-CBC", 128, 16, true, true, false},
    {"AES-192-ECB", 192, 16, false, false, false}, {"AES-192-ECB", 192, 16, false, true, false},
    {"AES-192-CBC", 192, 16, true, false, false},  {"AES-192-CBC", 192, 16, true, true, false},
    {"AES-256-ECB", 256, 16, false, false, false}, {"AES-256-ECB", 256, 16, false, true, false},
    {"AES-256-CBC", 256, 16, true, false, false},  {"AES-256-CBC", 256, 16, true, true, false},
    {"AES-128-CBC", 128, 16, true, true, true},    {"RC4", 128, 1, false, false, false},
    {"DES-CBC", 64, 8, true, false, false},        {"DES-CBC", 64, 8, true, true, false},
    {"DES-EDE3-CBC", 192, 8, true, false, false},  {"DES-EDE3-CBC", 192, 8, true, true, false},
};

std::string lower_case(const char *name)
{
    std::string s;
    for (const char *p = name; *p; ++p)
        s += *p == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

std::string cipher_case_name(const CipherCase &c)
{
    std::string name = lower_case(c.name);
    if (c.block_size > 1)
        name += c.decrypt ? "_decrypt" : "_encrypt";
    if (c.key_per_call)
        name += "_keyed";
    return name;
}

// EK_BENCH_WITHOUT names kernel features to leave out, as in
// EK_BENCH_WITHOUT=vaes,avx512: the kernels of a lesser processor of the same
// family run on this one.
void limit_features_from_environment()
{
#if defined(__x86_64__) || defined(__i386__)
    const char *without = std::getenv("EK_BENCH_WITHOUT");
    if (!without)
        return;
    const struct {
        const char *name;
        uint32_t bits;
    } features[] = {{"pclmul", ek::x86::pclmulqdq}, {"aes", ek::x86::aes},   {"sha", ek::x86::sha},
                    {"avx2", ek::x86::avx2},        {"bmi2", ek::x86::bmi2}, {"vaes", ek::x86::vaes},
                    {"vpclmul", ek::x86::vpclmulqdq},
                    {"avx512", ek::x86::avx512f | ek::x86::avx512bw | ek::x86::avx512vl}};
    uint32_t mask = ~0u;
    const std::string list = std::string(",") + without + ",";
    for (const auto &f : features)
        if (list.find(std::string(",") + f.name + ",") != std::string::npos)
            mask &= ~f.bits;
    ek::limit_kernel_features(mask);
#endif
}

const bool registered = [] {
    limit_features_from_environment();
    for (const char *d : {"MD5", "SHA1", "SHA224", "SHA256"})
        for (int64_t size : digest_sizes) {
            if (std::strcmp(d, "SHA224") == 0 && size < 16)
                continue;
            const std::string name = lower_case(d) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
                digest(state, d, static_cast<size_t>(size));
            });
        }
    for (const CipherCase &c : cipher_cases)
        for (int64_t size : cipher_sizes) {
            const std::string name = cipher_case_name(c) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), [&c, size](benchmark::State &state) {
                cipher(state, c, static_cast<size_t>(size));
            });
        }
    return true;
}();

}  // namespace

BENCHMARK(BM_crc32_ek);
BENCHMARK(BM_crc32_plain_ek_portable);
BENCHMARK(BM_crc32_extended_ek_portable);
BENCHMARK(BM_crc32_zlib);
BENCHMARK(BM_adler32_ek);
BENCHMARK(BM_adler32_ek_portable);
BENCHMARK(BM_adler32_zlib);
