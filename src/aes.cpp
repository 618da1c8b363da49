// The AES block cipher on lookup tables derived from GF(2^8) arithmetic.

#include "ekutil/aes.h"

#include <array>
#include <bit>
#include <cstring>

#include "internal/byte_order.h"
#include "internal/kernels.h"

namespace {

// A 16-byte block, in the cipher's input order: byte r + 4c is row r of
// column c. The block is only ever read and written as bytes, so its content
// is the same on every host; it is 8-byte aligned on every target (the i386
// ABI would give the 64-bit member 4), so the record has one size everywhere.
union alignas(8) Block {
    uint64_t lanes[2];
    uint8_t bytes[16];
};

}  // namespace

static_assert(sizeof(Block) == 16, "the kernels take the round keys as contiguous 16-byte blocks");

struct EKAES {
    Block round_key[15];  // rounds + 1 used, order and form by direction
    Block state[2];       // room kept for the record's size; the rounds work in registers
    int rounds;           // 10, 12 or 14
};

namespace {

struct Tables {
    uint8_t sbox[256];
    uint8_t inverse_sbox[256];
    uint32_t encrypt[4][256];
    uint32_t decrypt[4][256];
};

// Powers of the generator 3 modulo x^8 + x^4 + x^3 + x + 1. The antilogarithm
// table is doubled so that the sum of two logarithms needs no reduction.
struct Logarithms {
    uint8_t log[256];
    uint8_t antilog[510];
};

constexpr Logarithms build_logarithms()
{
    Logarithms l{};
    unsigned power = 1;
    for (int i = 0; i < 255; ++i) {
        l.antilog[i] = static_cast<uint8_t>(power);
        l.log[power] = static_cast<uint8_t>(i);
        power ^= power << 1;
        if (power > 255)
            power ^= 0x11B;
    }
    for (int i = 255; i < 510; ++i)
        l.antilog[i] = l.antilog[i - 255];
    return l;
}

constexpr uint32_t multiply(const Logarithms &l, unsigned a, unsigned b)
{
    return (a && b) ? l.antilog[l.log[a] + l.log[b]] : 0;
}

// One column of products by the coefficients, packed little-endian.
constexpr uint32_t column(const Logarithms &l, unsigned x, const unsigned (&coefficients)[4])
{
    uint32_t word = 0;
    for (int r = 0; r < 4; ++r)
        word |= multiply(l, x, coefficients[r]) << (8 * r);
    return word;
}

constexpr Tables build_tables()
{
    const Logarithms l = build_logarithms();
    Tables t{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned inverse = x ? l.antilog[255 - l.log[x]] : 0;
        // The affine transform: XOR of the inverse rotated by 0..4 bits, the
        // rotation done by shifting into a wider word and folding back.
        const unsigned spread = inverse ^ (inverse << 1) ^ (inverse << 2) ^ (inverse << 3) ^ (inverse << 4);
        const uint8_t s = static_cast<uint8_t>((spread ^ (spread >> 8) ^ 0x63) & 0xFF);
        t.sbox[x] = s;
        t.inverse_sbox[s] = static_cast<uint8_t>(x);
    }
    constexpr unsigned mix[4] = {2, 1, 1, 3};
    constexpr unsigned inverse_mix[4] = {14, 9, 13, 11};
    for (unsigned x = 0; x < 256; ++x) {
        const uint32_t e = column(l, t.sbox[x], mix);
        const uint32_t d = column(l, t.inverse_sbox[x], inverse_mix);
        for (int j = 0; j < 4; ++j) {
            t.encrypt[j][x] = std::rotl(e, 8 * j);
            t.decrypt[j][x] = std::rotl(d, 8 * j);
        }
    }
    return t;
}

// Derived by rule once; constant initialisation makes the first use from
// several threads at once safe.
const Tables &tables()
{
    static constexpr Tables built = build_tables();
    return built;
}

constexpr uint8_t round_constants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

uint32_t substitute_word(const Tables &t, uint32_t w)
{
    return uint32_t{t.sbox[w & 0xFF]} | uint32_t{t.sbox[(w >> 8) & 0xFF]} << 8 |
           uint32_t{t.sbox[(w >> 16) & 0xFF]} << 16 | uint32_t{t.sbox[w >> 24]} << 24;
}

void expand_key(const Tables &t, uint32_t *schedule, const uint8_t *key, int key_words, int total_words)
{
    for (int i = 0; i < key_words; ++i)
        schedule[i] = ek::load_le32(key + 4 * i);
    for (int i = key_words, r = 0; i < total_words; ++i) {
        uint32_t w = schedule[i - 1];
        if (i % key_words == 0)
            w = substitute_word(t, std::rotr(w, 8)) ^ round_constants[r++];
        else if (key_words == 8 && i % key_words == 4)
            w = substitute_word(t, w);
        schedule[i] = schedule[i - key_words] ^ w;
    }
}

// InvMixColumns of a round key: the inverse S-box inside the decryption
// tables cancels a forward S-box applied first.
void inverse_mix_columns(const Tables &t, Block &b)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *k = b.bytes + 4 * c;
        ek::store_le32(k, t.decrypt[0][t.sbox[k[0]]] ^ t.decrypt[1][t.sbox[k[1]]] ^ t.decrypt[2][t.sbox[k[2]]] ^
                              t.decrypt[3][t.sbox[k[3]]]);
    }
}

int init(EKAES *ctx, const uint8_t *key, int key_bits, int decrypt)
{
    if (key_bits != 128 && key_bits != 192 && key_bits != 256)
        return -1;
    const int key_words = key_bits / 32;
    const int rounds = key_words + 6;
    ctx->rounds = rounds;
    if (const ek::AesKernels *kernels = ek::kernels().aes.get()) {
        kernels->expand_key(ctx->round_key[0].bytes, key, key_bits, decrypt != 0);
        return 0;
    }
    const Tables &t = tables();
    uint32_t schedule[4 * 15];
    expand_key(t, schedule, key, key_words, 4 * (rounds + 1));
    // Both directions walk the stored keys from index rounds down to 0.
    for (int i = 0; i <= rounds; ++i) {
        Block &k = ctx->round_key[decrypt ? i : rounds - i];
        for (int c = 0; c < 4; ++c)
            ek::store_le32(k.bytes + 4 * c, schedule[4 * i + c]);
    }
    if (decrypt)
        for (int i = 1; i < rounds; ++i)
            inverse_mix_columns(t, ctx->round_key[i]);
    return 0;
}

inline uint32_t key_word(const Block &k, int c)
{
    return ek::load_le32(k.bytes + 4 * c);
}

inline uint8_t byte_of(uint32_t w, int r)
{
    return static_cast<uint8_t>(w >> (8 * r));
}

// One block through the rounds, from round key `rounds` down to 0. The row
// shift of encryption reads column c + r for row r, that of decryption
// column c - r.
template <bool Decrypt>
inline void crypt_block(const EKAES *ctx, const Tables &t, uint32_t x[4])
{
    const uint32_t(&table)[4][256] = Decrypt ? t.decrypt : t.encrypt;
    const uint8_t *box = Decrypt ? t.inverse_sbox : t.sbox;
    constexpr int step = Decrypt ? 3 : 1;
    const auto column = [&](const uint32_t *in, int c) {
        return table[0][byte_of(in[c], 0)] ^ table[1][byte_of(in[(c + step) & 3], 1)] ^
               table[2][byte_of(in[(c + 2 * step) & 3], 2)] ^ table[3][byte_of(in[(c + 3 * step) & 3], 3)];
    };
    uint32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    for (int r = ctx->rounds - 1; r >= 1; --r) {
        const uint32_t in[4] = {x0, x1, x2, x3};
        const Block &k = ctx->round_key[r];
        x0 = column(in, 0) ^ key_word(k, 0);
        x1 = column(in, 1) ^ key_word(k, 1);
        x2 = column(in, 2) ^ key_word(k, 2);
        x3 = column(in, 3) ^ key_word(k, 3);
    }
    const uint32_t in[4] = {x0, x1, x2, x3};
    for (int c = 0; c < 4; ++c)
        x[c] = uint32_t{box[byte_of(in[c], 0)]} | uint32_t{box[byte_of(in[(c + step) & 3], 1)]} << 8 |
               uint32_t{box[byte_of(in[(c + 2 * step) & 3], 2)]} << 16 |
               uint32_t{box[byte_of(in[(c + 3 * step) & 3], 3)]} << 24;
}

template <bool Decrypt>
void crypt(EKAES *ctx, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv)
{
    const Tables &t = tables();
    for (; count > 0; --count, src += 16, dst += 16) {
        uint32_t x[4];
        for (int c = 0; c < 4; ++c)
            x[c] = ek::load_le32(src + 4 * c) ^ key_word(ctx->round_key[ctx->rounds], c);
        if (!Decrypt && iv)
            for (int c = 0; c < 4; ++c)
                x[c] ^= ek::load_le32(iv + 4 * c);
        crypt_block<Decrypt>(ctx, t, x);
        if (Decrypt && iv) {
            // The source block becomes the chaining value before the output
            // is written, so in-place decryption keeps it.
            for (int c = 0; c < 4; ++c)
                x[c] ^= ek::load_le32(iv + 4 * c);
            std::memcpy(iv, src, 16);
        }
        for (int c = 0; c < 4; ++c)
            ek::store_le32(dst + 4 * c, x[c] ^ key_word(ctx->round_key[0], c));
        if (!Decrypt && iv)
            std::memcpy(iv, dst, 16);
    }
}

}  // namespace

extern "C" {

// Declared with default visibility in the header.
extern const int ek_aes_size = sizeof(EKAES);

EK_API int ek_aes_init(EKAES *ctx, const uint8_t *key, int key_bits, int decrypt)
{
    if (!ctx || !key)
        return -1;
    return init(ctx, key, key_bits, decrypt);
}

EK_API void ek_aes_crypt(EKAES *ctx, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv, int decrypt)
{
    // Asked on every call, so that forcing the flags takes effect at once.
    if (const ek::AesKernels *kernels = ek::kernels().aes.get()) {
        kernels->crypt(ctx->round_key[0].bytes, ctx->rounds, dst, src, count, iv, decrypt != 0);
        return;
    }
    if (decrypt)
        crypt<true>(ctx, dst, src, count, iv);
    else
        crypt<false>(ctx, dst, src, count, iv);
}

}  // extern "C"
