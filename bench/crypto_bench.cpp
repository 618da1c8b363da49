// Checksums, hashes and ciphers beside zlib and libcrypto, all on the same
// 1 MiB buffer.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <cstring>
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

// ---------------------------------------------------------------- hashes

void BM_md5_ek(benchmark::State &state)
{
    uint8_t digest[16];
    for (auto _ : state) {
        ek_md5_sum(digest, buffer().data(), static_cast<int>(buffer_size));
        benchmark::DoNotOptimize(digest);
    }
    finish(state);
}

// portable: the flags forced to 0 when the context is set up, so the
// portable compression runs even where the processor has SHA instructions.
void sha_ek(benchmark::State &state, int bits, bool portable)
{
    std::vector<uint64_t> storage((ek_sha_size + 7) / 8);
    EKSHA *ctx = reinterpret_cast<EKSHA *>(storage.data());
    uint8_t digest[32];
    if (portable)
        ek_force_cpu_flags(0);
    for (auto _ : state) {
        ek_sha_init(ctx, bits);
        ek_sha_update(ctx, buffer().data(), buffer_size);
        ek_sha_final(ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    ek_force_cpu_flags(ql_get_cpu_flags_x86());
    finish(state);
}

void BM_sha1_ek(benchmark::State &state)
{
    sha_ek(state, 160, false);
}

void BM_sha1_ek_portable(benchmark::State &state)
{
    sha_ek(state, 160, true);
}

void BM_sha256_ek(benchmark::State &state)
{
    sha_ek(state, 256, false);
}

void BM_sha256_ek_portable(benchmark::State &state)
{
    sha_ek(state, 256, true);
}

void digest_libcrypto(benchmark::State &state, const EVP_MD *md)
{
    uint8_t digest[64];
    unsigned size;
    for (auto _ : state) {
        EVP_Digest(buffer().data(), buffer_size, digest, &size, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    finish(state);
}

void BM_md5_libcrypto(benchmark::State &state)
{
    digest_libcrypto(state, EVP_md5());
}

void BM_sha1_libcrypto(benchmark::State &state)
{
    digest_libcrypto(state, EVP_sha1());
}

void BM_sha256_libcrypto(benchmark::State &state)
{
    digest_libcrypto(state, EVP_sha256());
}

// ---------------------------------------------------------------- ciphers

// portable: the flags forced to 0 for the run, so the portable kernel runs
// even where the processor has AES instructions.
void aes_cbc_ek(benchmark::State &state, int decrypt, bool portable)
{
    std::vector<uint64_t> storage((ek_aes_size + 7) / 8);
    EKAES *ctx = reinterpret_cast<EKAES *>(storage.data());
    ek_aes_init(ctx, key_bytes, 128, decrypt);
    uint8_t iv[16] = {};
    if (portable)
        ek_force_cpu_flags(0);
    for (auto _ : state) {
        ek_aes_crypt(ctx, output().data(), buffer().data(), buffer_size / 16, iv, decrypt);
        benchmark::ClobberMemory();
    }
    ek_force_cpu_flags(ql_get_cpu_flags_x86());
    finish(state);
}

void BM_aes128_cbc_encrypt_ek(benchmark::State &state)
{
    aes_cbc_ek(state, 0, false);
}

void BM_aes128_cbc_decrypt_ek(benchmark::State &state)
{
    aes_cbc_ek(state, 1, false);
}

void BM_aes128_cbc_encrypt_ek_portable(benchmark::State &state)
{
    aes_cbc_ek(state, 0, true);
}

void BM_aes128_cbc_decrypt_ek_portable(benchmark::State &state)
{
    aes_cbc_ek(state, 1, true);
}

// Runs an EVP cipher over the buffer, the chain or stream continuing
// between iterations as it does in ours.
void cipher_libcrypto(benchmark::State &state, const char *name, int key_length, bool encrypt)
{
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *fallback = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)fallback;
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!cipher) {
        state.SkipWithError("cipher not available");
        return;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const uint8_t iv[16] = {};
    EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt);
    EVP_CIPHER_CTX_set_key_length(ctx, key_length);
    EVP_CipherInit_ex(ctx, nullptr, nullptr, key_bytes, iv, encrypt);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    for (auto _ : state) {
        EVP_CipherUpdate(ctx, output().data(), &n, buffer().data(), static_cast<int>(buffer_size));
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    finish(state);
}

void BM_aes128_cbc_encrypt_libcrypto(benchmark::State &state)
{
    cipher_libcrypto(state, "AES-128-CBC", 16, true);
}

void BM_aes128_cbc_decrypt_libcrypto(benchmark::State &state)
{
    cipher_libcrypto(state, "AES-128-CBC", 16, false);
}

void BM_des3_cbc_encrypt_ek(benchmark::State &state)
{
    EKDES ctx;
    ek_des_init(&ctx, key_bytes, 192);
    uint8_t iv[8] = {};
    for (auto _ : state) {
        ek_des_crypt(&ctx, output().data(), buffer().data(), buffer_size / 8, iv, 0);
        benchmark::ClobberMemory();
    }
    finish(state);
}

void BM_des3_cbc_encrypt_libcrypto(benchmark::State &state)
{
    cipher_libcrypto(state, "DES-EDE3-CBC", 24, true);
}

void BM_rc4_ek(benchmark::State &state)
{
    EKRC4 ctx;
    ek_rc4_init(&ctx, key_bytes, 128);
    for (auto _ : state) {
        ek_rc4_crypt(&ctx, output().data(), buffer().data(), static_cast<int>(buffer_size));
        benchmark::ClobberMemory();
    }
    finish(state);
}

void BM_rc4_libcrypto(benchmark::State &state)
{
    cipher_libcrypto(state, "RC4", 16, true);
}

}  // namespace

BENCHMARK(BM_crc32_ek);
BENCHMARK(BM_crc32_plain_ek_portable);
BENCHMARK(BM_crc32_extended_ek_portable);
BENCHMARK(BM_crc32_zlib);
BENCHMARK(BM_adler32_ek);
BENCHMARK(BM_adler32_ek_portable);
BENCHMARK(BM_adler32_zlib);
BENCHMARK(BM_md5_ek);
BENCHMARK(BM_md5_libcrypto);
BENCHMARK(BM_sha1_ek);
BENCHMARK(BM_sha1_ek_portable);
BENCHMARK(BM_sha1_libcrypto);
BENCHMARK(BM_sha256_ek);
BENCHMARK(BM_sha256_ek_portable);
BENCHMARK(BM_sha256_libcrypto);
BENCHMARK(BM_aes128_cbc_encrypt_ek);
BENCHMARK(BM_aes128_cbc_encrypt_ek_portable);
BENCHMARK(BM_aes128_cbc_encrypt_libcrypto);
BENCHMARK(BM_aes128_cbc_decrypt_ek);
BENCHMARK(BM_aes128_cbc_decrypt_ek_portable);
BENCHMARK(BM_aes128_cbc_decrypt_libcrypto);
BENCHMARK(BM_des3_cbc_encrypt_ek);
BENCHMARK(BM_des3_cbc_encrypt_libcrypto);
BENCHMARK(BM_rc4_ek);
BENCHMARK(BM_rc4_libcrypto);
