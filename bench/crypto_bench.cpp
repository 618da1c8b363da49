// Checksums, hashes and ciphers beside zlib and libcrypto, all on the same
// 1 MiB buffer.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "ekutil/adler32.h"
#include "ekutil/aes.h"
#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "ekutil/des.h"
#include "ekutil/md5.h"
#include "ekutil/rc4.h"
#include "ekutil/sha.h"

namespace {

constexpr size_t buffer_size = 1 << 20;

std::vector<uint8_t> &buffer()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(buffer_size);
        uint32_t x = 12345;
        for (auto &b : v) {
            x = x * 1103515245 + 12345;
            b = static_cast<uint8_t>(x >> 24);
        }
        return v;
    }();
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
// same call), run three ways side by side: ours with the kernels this
// processor selects ("ek"), ours with the flags forced to 0 ("portable"), and
// libcrypto with its algorithm fetched once. Inputs shorter than 64 KiB are
// taken in turn from 16 places in the buffer, so that no case runs on one hot
// line. A block cipher takes the whole blocks of the size (176 and 184 bytes
// of a 188-byte packet).
//
//   <case>/<ek|portable|libcrypto>/<bytes>

enum class Impl { ek, portable, libcrypto };

constexpr const char *impl_names[] = {"ek", "portable", "libcrypto"};
constexpr int64_t cipher_sizes[] = {16, 64, 188, 1024, buffer_size};
constexpr int64_t digest_sizes[] = {0, 3, 16, 55, 64, 188, 1000, 1024, buffer_size};
constexpr size_t input_spacing = buffer_size / 16;

template <typename Call>
void run_calls(benchmark::State &state, Impl impl, size_t size, Call &&call)
{
    if (impl == Impl::portable)
        ek_force_cpu_flags(0);
    size_t place = 0;
    for (auto _ : state) {
        call(buffer().data() + place, output().data() + place);
        benchmark::ClobberMemory();
        if (size <= input_spacing)
            place = (place + input_spacing) % buffer_size;
    }
    if (impl == Impl::portable)
        ek_force_cpu_flags(ql_get_cpu_flags_x86());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Loads libcrypto's legacy provider (single DES, RC4) beside the default one.
void load_providers()
{
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *fallback = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)fallback;
}

void digest(benchmark::State &state, const char *name, Impl impl, size_t size)
{
    uint8_t out[64];
    if (impl == Impl::libcrypto) {
        EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
        unsigned length = 0;
        run_calls(state, impl, size, [&](const uint8_t *src, uint8_t *) {
            EVP_Digest(src, size, out, &length, md, nullptr);
        });
        EVP_MD_free(md);
    } else if (std::strcmp(name, "MD5") == 0) {
        run_calls(state, impl, size,
                  [&](const uint8_t *src, uint8_t *) { ek_md5_sum(out, src, static_cast<int>(size)); });
    } else {
        const int bits = std::strcmp(name, "SHA1") == 0 ? 160 : std::strcmp(name, "SHA224") == 0 ? 224 : 256;
        std::vector<uint64_t> storage((ek_sha_size + 7) / 8);
        EKSHA *ctx = reinterpret_cast<EKSHA *>(storage.data());
        run_calls(state, impl, size, [&](const uint8_t *src, uint8_t *) {
            ek_sha_init(ctx, bits);
            ek_sha_update(ctx, src, static_cast<unsigned>(size));
            ek_sha_final(ctx, out);
        });
    }
    benchmark::DoNotOptimize(out);
}

struct CipherCase {
    const char *name;       // the case, and libcrypto's name for the cipher
    int key_bits;
    int block_size;         // 1 for a stream cipher
    bool cbc, decrypt;
    bool key_per_call;      // the key schedule inside the measured call
};

// Our side of a cipher case: one call on a context keyed beforehand, or
// keyed in the call itself.
void cipher_ek(benchmark::State &state, const CipherCase &c, Impl impl, size_t size)
{
    uint8_t iv[16] = {};
    const int blocks = static_cast<int>(size) / c.block_size;
    if (std::strncmp(c.name, "AES", 3) == 0) {
        std::vector<uint64_t> storage((ek_aes_size + 7) / 8);
        EKAES *ctx = reinterpret_cast<EKAES *>(storage.data());
        ek_aes_init(ctx, key_bytes, c.key_bits, c.decrypt);
        run_calls(state, impl, size, [&](const uint8_t *src, uint8_t *dst) {
            if (c.key_per_call)
                ek_aes_init(ctx, key_bytes, c.key_bits, c.decrypt);
            ek_aes_crypt(ctx, dst, src, blocks, c.cbc ? iv : nullptr, c.decrypt);
        });
    } else if (std::strncmp(c.name, "DES", 3) == 0) {
        EKDES ctx;
        ek_des_init(&ctx, key_bytes, c.key_bits);
        run_calls(state, impl, size, [&](const uint8_t *src, uint8_t *dst) {
            ek_des_crypt(&ctx, dst, src, blocks, c.cbc ? iv : nullptr, c.decrypt);
        });
    } else {
        EKRC4 ctx;
        ek_rc4_init(&ctx, key_bytes, c.key_bits);
        run_calls(state, impl, size,
                  [&](const uint8_t *src, uint8_t *dst) { ek_rc4_crypt(&ctx, dst, src, static_cast<int>(size)); });
    }
}

// libcrypto's side: the cipher fetched once; the chain or stream continues
// between calls as it does in ours.
void cipher_libcrypto(benchmark::State &state, const CipherCase &c, size_t size)
{
    load_providers();
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, c.name, nullptr);
    if (!cipher) {
        state.SkipWithError("cipher not available");
        return;
    }
    const int blocks = static_cast<int>(size) / c.block_size;
    const int length = blocks * c.block_size;
    const uint8_t iv[16] = {};
    const int encrypt = c.decrypt ? 0 : 1;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt);
    EVP_CIPHER_CTX_set_key_length(ctx, c.key_bits / 8);
    EVP_CipherInit_ex(ctx, nullptr, nullptr, key_bytes, iv, encrypt);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    run_calls(state, Impl::libcrypto, size, [&](const uint8_t *src, uint8_t *dst) {
        if (c.key_per_call)
            EVP_CipherInit_ex(ctx, nullptr, nullptr, key_bytes, iv, encrypt);
        EVP_CipherUpdate(ctx, dst, &n, src, length);
    });
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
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

std::string cipher_case_name(const CipherCase &c)
{
    std::string name;
    for (const char *p = c.name; *p; ++p)
        name += *p == '-' ? '_' : static_cast<char>(*p | 0x20);
    if (c.block_size > 1)
        name += c.decrypt ? "_decrypt" : "_encrypt";
    if (c.key_per_call)
        name += "_keyed";
    return name;
}

const bool registered = [] {
    const char *digests[] = {"MD5", "SHA1", "SHA224", "SHA256"};
    for (const char *d : digests)
        for (int64_t size : digest_sizes) {
            if (std::strcmp(d, "SHA224") == 0 && size < 16)
                continue;
            for (int i = 0; i < 3; ++i) {
                std::string lower;
                for (const char *p = d; *p; ++p)
                    lower += static_cast<char>(*p | 0x20);
                const std::string name = lower + "/" + impl_names[i] + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
                    digest(state, d, static_cast<Impl>(i), static_cast<size_t>(size));
                });
            }
        }
    for (const CipherCase &c : cipher_cases)
        for (int64_t size : cipher_sizes)
            for (int i = 0; i < 3; ++i) {
                const std::string name = cipher_case_name(c) + "/" + impl_names[i] + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
                    if (static_cast<Impl>(i) == Impl::libcrypto)
                        cipher_libcrypto(state, c, static_cast<size_t>(size));
                    else
                        cipher_ek(state, c, static_cast<Impl>(i), static_cast<size_t>(size));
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
