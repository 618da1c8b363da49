// AES-128/192/256, DES and triple DES in ECB and CBC, and RC4, beside
// libcrypto, on the portable code and on the processor's kernels: the same
// key, chaining value and data, ours in as many calls as the fuzzer chooses
// and in place or not, libcrypto in one call. The DES CBC-MAC is the last
// block of the CBC encryption from a zero chaining value.
//
// Input: a control byte (cipher, mode, direction, placement; for RC4 the
// direction bit asks for the bare keystream, XORed afterwards, and the top
// two bits choose the key length), a byte giving the number of calls, 32
// bytes of key, 16 bytes of chaining value, then the data (whole blocks of
// it).

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

#include "ekutil/aes.h"
#include "ekutil/cpu.h"
#include "ekutil/des.h"
#include "ekutil/rc4.h"
#include "fuzz_input.h"

namespace {

struct Cipher {
    const char *ecb, *cbc;  // libcrypto's names
    int key_bits;
    bool aes;
};

constexpr Cipher ciphers[] = {
    {"AES-128-ECB", "AES-128-CBC", 128, true}, {"AES-192-ECB", "AES-192-CBC", 192, true},
    {"AES-256-ECB", "AES-256-CBC", 256, true}, {"DES-ECB", "DES-CBC", 64, false},
    {"DES-EDE3-ECB", "DES-EDE3-CBC", 192, false},
};

constexpr size_t key_room = 32;
constexpr size_t iv_room = 16;

std::vector<uint8_t> peer(const Cipher &c, bool cbc, bool decrypt, const uint8_t *key, const uint8_t *iv,
                          const std::vector<uint8_t> &in)
{
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, cbc ? c.cbc : c.ecb, nullptr);
    EK_FUZZ_CHECK(cipher);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EK_FUZZ_CHECK(EVP_CipherInit_ex(ctx, cipher, nullptr, key, cbc ? iv : nullptr, decrypt ? 0 : 1) == 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(in.size() + 32);
    int n = 0, tail = 0;
    EK_FUZZ_CHECK(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1);
    EK_FUZZ_CHECK(EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1);
    out.resize(static_cast<size_t>(n + tail));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return out;
}

// Caller memory of the exported size, aligned as callers must provide it.
struct AesContext {
    AesContext() : storage((static_cast<size_t>(ek_aes_size) + 7) / 8) {}
    EKAES *get() { return reinterpret_cast<EKAES *>(storage.data()); }
    std::vector<uint64_t> storage;
};

// Ours over the blocks in the given number of calls; the chaining value
// carries from one call to the next.
std::vector<uint8_t> ours(const Cipher &c, bool cbc, bool decrypt, bool in_place, const uint8_t *key,
                          const uint8_t *iv_in, const std::vector<uint8_t> &in, size_t calls)
{
    const size_t block = c.aes ? 16 : 8;
    const size_t blocks = in.size() / block;
    std::vector<uint8_t> out(in.size());
    std::vector<uint8_t> src = in;
    uint8_t iv[iv_room];
    std::memcpy(iv, iv_in, sizeof(iv));
    AesContext aes;
    EKDES des;
    if (c.aes)
        EK_FUZZ_CHECK(ek_aes_init(aes.get(), key, c.key_bits, decrypt) == 0);
    else
        EK_FUZZ_CHECK(ek_des_init(&des, key, c.key_bits) == 0);
    // The blocks shared out over the calls (some calls may get none).
    size_t done = 0;
    for (size_t call = 0; call < calls; ++call) {
        const size_t count = call + 1 < calls ? (blocks - done) / (calls - call) : blocks - done;
        uint8_t *dst = (in_place ? src.data() : out.data()) + done * block;
        const uint8_t *from = src.data() + done * block;
        if (c.aes)
            ek_aes_crypt(aes.get(), dst, from, static_cast<int>(count), cbc ? iv : nullptr, decrypt);
        else
            ek_des_crypt(&des, dst, from, static_cast<int>(count), cbc ? iv : nullptr, decrypt);
        done += count;
    }
    // The chaining value ends as the last ciphertext block.
    if (cbc && blocks) {
        const uint8_t *last = (decrypt ? in.data() : (in_place ? src.data() : out.data())) + (blocks - 1) * block;
        EK_FUZZ_CHECK(std::memcmp(iv, last, block) == 0);
    }
    return in_place ? src : out;
}

void compare(const Cipher &c, bool cbc, bool decrypt, bool in_place, const uint8_t *key, const uint8_t *iv,
             const std::vector<uint8_t> &data, size_t calls)
{
    const std::vector<uint8_t> expected = peer(c, cbc, decrypt, key, iv, data);
    EK_FUZZ_CHECK(ours(c, cbc, decrypt, in_place, key, iv, data, calls) == expected);

    if (!c.aes && !data.empty()) {
        // The MAC: the last block of a CBC encryption from zero.
        const uint8_t zero[iv_room] = {};
        const std::vector<uint8_t> chain = peer(c, true, false, key, zero, data);
        EKDES des;
        EK_FUZZ_CHECK(ek_des_init(&des, key, c.key_bits) == 0);
        uint8_t mac[8];
        ek_des_mac(&des, mac, data.data(), static_cast<int>(data.size() / 8));
        EK_FUZZ_CHECK(std::memcmp(mac, chain.data() + chain.size() - 8, 8) == 0);
    }
}

std::vector<uint8_t> peer_rc4(const uint8_t *key, int key_length, const std::vector<uint8_t> &in)
{
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EK_FUZZ_CHECK(cipher);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EK_FUZZ_CHECK(EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, 1) == 1);
    EK_FUZZ_CHECK(EVP_CIPHER_CTX_set_key_length(ctx, key_length) == 1);
    EK_FUZZ_CHECK(EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nullptr, 1) == 1);
    std::vector<uint8_t> out(in.size());
    int n = 0;
    EK_FUZZ_CHECK(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1);
    EK_FUZZ_CHECK(static_cast<size_t>(n) == in.size());
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return out;
}

// RC4 over the data in the given number of calls, each call's length
// chosen by the data itself so that short and long calls mix.
void compare_rc4(const uint8_t *key, int key_length, bool keystream_only, bool in_place,
                 const std::vector<uint8_t> &in, size_t calls)
{
    EKRC4 ctx;
    EK_FUZZ_CHECK(ek_rc4_init(&ctx, key, key_length * 8) == 0);
    std::vector<uint8_t> out(in.size()), src = in;
    size_t done = 0;
    for (size_t call = 0; call < calls && done < in.size(); ++call) {
        const size_t left = in.size() - done;
        const size_t count = call + 1 < calls ? (in[done] * 37u + call * 101u) % (left + 1) : left;
        uint8_t *dst = (in_place ? src.data() : out.data()) + done;
        if (keystream_only) {
            ek_rc4_crypt(&ctx, dst, nullptr, static_cast<int>(count));
            for (size_t k = 0; k < count; ++k)
                dst[k] ^= in[done + k];
        } else {
            ek_rc4_crypt(&ctx, dst, src.data() + done, static_cast<int>(count));
        }
        done += count;
    }
    EK_FUZZ_CHECK((in_place ? src : out) == peer_rc4(key, key_length, in));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Single DES lives in libcrypto's legacy provider.
    static const bool providers = OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default");
    static const int detected = ek_get_cpu_flags();
    EK_FUZZ_CHECK(providers);
    if (size < 2 + key_room + iv_room)
        return 0;
    const uint8_t control = data[0];
    const bool rc4 = (control & 7) % 6 == 5;
    const Cipher &c = ciphers[rc4 ? 0 : (control & 7) % 6];
    const bool cbc = control & 8;
    const bool decrypt = control & 16;
    const bool in_place = control & 32;
    const size_t calls = 1 + data[1] % 8;
    const uint8_t *key = data + 2;
    const uint8_t *iv = key + key_room;
    const uint8_t *payload = iv + iv_room;
    const size_t block = rc4 ? 1 : c.aes ? 16 : 8;
    const size_t length = (size - 2 - key_room - iv_room) / block * block;
    const std::vector<uint8_t> blocks(payload, payload + length);
    constexpr int rc4_key_lengths[] = {5, 16, 24, 32};
    const int rc4_key_length = rc4_key_lengths[control >> 6];
    for (int flags : {0, detected}) {
        ek_force_cpu_flags(flags);
        if (rc4)
            compare_rc4(key, rc4_key_length, decrypt, in_place, blocks, calls);
        else
            compare(c, cbc, decrypt, in_place, key, iv, blocks, calls);
    }
    ek_force_cpu_flags(detected);
    return 0;
}
