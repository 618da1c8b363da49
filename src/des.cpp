// DES and triple DES over 64-bit big-endian blocks.

#include "ekutil/des.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "internal/byte_order.h"

namespace {

// The standard's tables in its own numbering (bit 1 is the most significant).
constexpr uint8_t permuted_choice_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27,
    19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t permuted_choice_2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                           26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                           51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t initial_permutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr uint8_t permutation_p[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t substitution[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Every row of every S-box is a permutation of 0..15.
constexpr bool rows_are_permutations()
{
    for (const auto &box : substitution)
        for (const auto &row : box) {
            unsigned seen = 0;
            for (uint8_t v : row)
                seen |= 1u << v;
            if (seen != 0xFFFF)
                return false;
        }
    return true;
}
static_assert(rows_are_permutations());

constexpr uint8_t key_rotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// A table in shift form: entry t is the right shift that brings the table's
// bit to bit 0 of a width-bit input.
template <size_t N>
constexpr std::array<uint8_t, N> shift_form(const uint8_t (&table)[N], int width)
{
    std::array<uint8_t, N> shifts{};
    for (size_t i = 0; i < N; ++i)
        shifts[i] = static_cast<uint8_t>(width - table[i]);
    return shifts;
}

constexpr auto pc1_shifts = shift_form(permuted_choice_1, 64);
constexpr auto pc2_shifts = shift_form(permuted_choice_2, 56);
constexpr auto ip_shifts = shift_form(initial_permutation, 64);

// Builds the result most significant bit first, one table entry at a time.
template <size_t N>
constexpr uint64_t shuffle(uint64_t input, const std::array<uint8_t, N> &shifts)
{
    uint64_t result = 0;
    for (uint8_t t : shifts)
        result = (result << 1) | ((input >> t) & 1);
    return result;
}

// The inverse of shuffle for a table that is a permutation of all bits.
template <size_t N>
constexpr uint64_t inverse_shuffle(uint64_t input, const std::array<uint8_t, N> &shifts)
{
    uint64_t result = 0;
    for (size_t i = N; i-- > 0;) {
        result |= (input & 1) << shifts[i];
        input >>= 1;
    }
    return result;
}

// Entry [i][x]: the output of S-box i + 1 for the 6-bit input x (row from the
// outer bits, column from the inner four), put in nibble i counted from the
// top, then permuted by P. A round's eight lookups thus also apply P.
constexpr std::array<std::array<uint32_t, 64>, 8> build_substitution_permutation()
{
    std::array<std::array<uint32_t, 64>, 8> table{};
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < 64; ++x) {
            const int row = ((x >> 4) & 2) | (x & 1);
            const int col = (x >> 1) & 15;
            const uint32_t placed = uint32_t{substitution[i][row][col]} << (28 - 4 * i);
            uint32_t permuted = 0;
            for (int j = 0; j < 32; ++j)
                permuted = (permuted << 1) | ((placed >> (32 - permutation_p[j])) & 1);
            table[i][x] = permuted;
        }
    return table;
}

constexpr auto substitution_permutation = build_substitution_permutation();

void schedule_keys(uint64_t round_keys[16], const uint8_t *key)
{
    uint64_t cd = shuffle(ek::load_be64(key), pc1_shifts);
    constexpr uint64_t half_mask = (uint64_t{1} << 28) - 1;
    for (int round = 0; round < 16; ++round) {
        const int n = key_rotations[round];
        uint64_t c = cd >> 28, d = cd & half_mask;
        c = ((c << n) | (c >> (28 - n))) & half_mask;
        d = ((d << n) | (d >> (28 - n))) & half_mask;
        cd = (c << 28) | d;
        round_keys[round] = shuffle(cd, pc2_shifts);
    }
}

// ---------------------------------------------------------------- rounds
//
// The round function f(R, K) takes six-bit windows four bits apart over R
// rotated left by one, exactly the expansion E: the window of S-box 8 in bits
// 0-5, that of S-box 7 in bits 4-9, and so on, as the 48-bit round key holds
// the group of S-box 8 in its low bits. The windows of S-boxes 8, 6, 4 and 2
// are then the low six bits of the four bytes of rotl(R, 1), those of 7, 5,
// 3 and 1 the bytes of that rotated right by four. A round key is therefore
// recast, once a call, as two words with its groups in those bytes, and the
// rounds run on halves kept rotated left by one (f rotated by one is read
// from tables rotated by one), so that a round is two XORs, one rotation and
// eight lookups indexed by whole bytes.

// One round key in byte form.
struct ByteKey {
    uint32_t even;  // the groups of S-boxes 8, 6, 4, 2 in bytes 0-3
    uint32_t odd;   // the groups of S-boxes 7, 5, 3, 1 in bytes 0-3
};

constexpr ByteKey byte_key(uint64_t key)
{
    ByteKey k{0, 0};
    for (int m = 0; m < 4; ++m) {
        k.even |= static_cast<uint32_t>((key >> (12 * m)) & 0x3F) << (8 * m);
        k.odd |= static_cast<uint32_t>((key >> (12 * m + 6)) & 0x3F) << (8 * m);
    }
    return k;
}

// Entry [m][b]: the S-box-and-P entry of byte m of the even word (m < 4) or
// of the odd word (m >= 4) for a byte b whose top two bits are other bits
// of R, rotated left by one.
using ByteTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr ByteTables build_byte_tables()
{
    ByteTables t{};
    for (int m = 0; m < 8; ++m) {
        const int box = m < 4 ? 7 - 2 * m : 6 - 2 * (m - 4);  // S-box 8 - 2m, or 7 - 2(m - 4), counted from 0
        for (int b = 0; b < 256; ++b)
            t[m][b] = std::rotl(substitution_permutation[box][b & 0x3F], 1);
    }
    return t;
}

constexpr ByteTables byte_tables = build_byte_tables();

// f(R, K) rotated left by one, from R rotated left by one.
inline uint32_t rotated_feistel(uint32_t r, ByteKey k)
{
    const uint32_t e = r ^ k.even, o = std::rotr(r, 4) ^ k.odd;
    const auto &t = byte_tables;
    uint32_t a = t[0][e & 0xFF] | t[1][(e >> 8) & 0xFF], b = t[2][(e >> 16) & 0xFF] | t[3][e >> 24];
    uint32_t c = t[4][o & 0xFF] | t[5][(o >> 8) & 0xFF], d = t[6][(o >> 16) & 0xFF] | t[7][o >> 24];
    // The lookups are combined as a tree, which a compiler would otherwise
    // turn into a chain of eight ORs on the round's critical path; it sees
    // nothing through an empty asm statement.
    __asm__("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    return (a | b) | (c | d);
}

// The round keys of the sets a context uses, in byte form, each set in the
// order its pass applies them.
struct CallKeys {
    ByteKey pass[3][16];
    int passes;  // 1 or 3
};

// Encryption applies set 0, 1 and 2 (the middle one decrypting); decryption
// the reverse: set 2, 1, 0 (the middle one encrypting).
void prepare_keys(CallKeys &keys, const EKDES *ctx, bool decrypt)
{
    keys.passes = ctx->triple_des ? 3 : 1;
    for (int p = 0; p < keys.passes; ++p) {
        const int set = decrypt ? keys.passes - 1 - p : p;
        const bool backwards = decrypt != (p == 1);
        for (int i = 0; i < 16; ++i)
            keys.pass[p][i] = byte_key(ctx->round_keys[set][backwards ? 15 - i : i]);
    }
}

// The initial permutation as five exchanges of bit groups between the two
// halves; equal to the shuffle by the IP table (checked below).
constexpr void exchange(uint32_t &a, uint32_t &b, int shift, uint32_t mask)
{
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

constexpr uint64_t initial_permute(uint64_t input)
{
    uint32_t left = static_cast<uint32_t>(input >> 32), right = static_cast<uint32_t>(input);
    exchange(left, right, 4, 0x0F0F0F0F);
    exchange(left, right, 16, 0x0000FFFF);
    exchange(right, left, 2, 0x33333333);
    exchange(right, left, 8, 0x00FF00FF);
    exchange(left, right, 1, 0x55555555);
    return (uint64_t{left} << 32) | right;
}

// Each exchange is its own inverse, so the final permutation runs them
// backwards.
constexpr uint64_t final_permute(uint64_t input)
{
    uint32_t left = static_cast<uint32_t>(input >> 32), right = static_cast<uint32_t>(input);
    exchange(left, right, 1, 0x55555555);
    exchange(right, left, 8, 0x00FF00FF);
    exchange(right, left, 2, 0x33333333);
    exchange(left, right, 16, 0x0000FFFF);
    exchange(left, right, 4, 0x0F0F0F0F);
    return (uint64_t{left} << 32) | right;
}

constexpr bool permutations_match_the_table()
{
    uint64_t x = 0x0123456789ABCDEF;
    for (int n = 0; n < 64; ++n) {
        const uint64_t one_bit = uint64_t{1} << n;
        if (initial_permute(x) != shuffle(x, ip_shifts) || initial_permute(one_bit) != shuffle(one_bit, ip_shifts))
            return false;
        if (final_permute(x) != inverse_shuffle(x, ip_shifts) ||
            final_permute(one_bit) != inverse_shuffle(one_bit, ip_shifts))
            return false;
        x = x * 6364136223846793005u + 1442695040888963407u;
    }
    return true;
}
static_assert(permutations_match_the_table());

// N independent blocks through every pass, their rounds interleaved so
// that each fills the gaps in the others' chains. The final and initial
// permutations between the passes of triple DES cancel and are left out;
// the halves are swapped after each pass.
template <int N>
void des_blocks(uint64_t (&x)[N], const CallKeys &keys)
{
    uint32_t left[N], right[N];
    for (int b = 0; b < N; ++b) {
        const uint64_t permuted = initial_permute(x[b]);
        left[b] = std::rotl(static_cast<uint32_t>(permuted >> 32), 1);
        right[b] = std::rotl(static_cast<uint32_t>(permuted), 1);
    }
    for (int p = 0; p < keys.passes; ++p) {
        const ByteKey *k = keys.pass[p];
        for (int i = 0; i < 16; i += 2) {
            for (int b = 0; b < N; ++b)
                left[b] ^= rotated_feistel(right[b], k[i]);
            for (int b = 0; b < N; ++b)
                right[b] ^= rotated_feistel(left[b], k[i + 1]);
        }
        for (int b = 0; b < N; ++b)
            std::swap(left[b], right[b]);
    }
    for (int b = 0; b < N; ++b)
        x[b] = final_permute((uint64_t{std::rotr(left[b], 1)} << 32) | std::rotr(right[b], 1));
}

// dst_step 0 writes every output block to the same 8 bytes (the CBC-MAC).
// Blocks that do not depend on each other (ECB, CBC decryption) go two at
// a time, both read before either is written, so dst may equal src.
void crypt(const EKDES *ctx, uint8_t *dst, size_t dst_step, const uint8_t *src, int count, uint8_t *iv,
           bool decrypt)
{
    if (count <= 0)
        return;
    CallKeys keys;
    prepare_keys(keys, ctx, decrypt);
    uint64_t chain = iv ? ek::load_be64(iv) : 0;
    const auto source = [&](int n) { return src ? ek::load_be64(src + 8 * n) : 0; };
    int n = 0;
    if (decrypt || !iv) {
        for (; n + 1 < count; n += 2) {
            const uint64_t s0 = source(n), s1 = source(n + 1);
            uint64_t x[2] = {s0, s1};
            des_blocks(x, keys);
            if (decrypt) {
                x[0] ^= chain;
                x[1] ^= iv ? s0 : 0;
                if (iv)
                    chain = s1;
            }
            ek::store_be64(dst, x[0]);
            dst += dst_step;
            ek::store_be64(dst, x[1]);
            dst += dst_step;
        }
    }
    for (; n < count; ++n, dst += dst_step) {
        const uint64_t s = source(n);
        uint64_t x[1] = {decrypt ? s : s ^ chain};
        des_blocks(x, keys);
        if (decrypt) {
            x[0] ^= chain;
            if (iv)
                chain = s;
        } else if (iv) {
            chain = x[0];
        }
        ek::store_be64(dst, x[0]);
    }
    if (iv)
        ek::store_be64(iv, chain);
}

}  // namespace

extern "C" {

EK_API int ek_des_init(EKDES *ctx, const uint8_t *key, int key_bits)
{
    if (!ctx || !key || (key_bits != 64 && key_bits != 192))
        return -1;
    const int keys = key_bits / 64;
    for (int k = 0; k < keys; ++k)
        schedule_keys(ctx->round_keys[k], key + 8 * k);
    ctx->triple_des = keys == 3;
    return 0;
}

EK_API void ek_des_crypt(EKDES *ctx, uint8_t *dst, const uint8_t *src, int count, uint8_t *iv, int decrypt)
{
    crypt(ctx, dst, 8, src, count, iv, decrypt != 0);
}

EK_API void ek_des_mac(EKDES *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    uint8_t chain[8] = {};
    crypt(ctx, dst, 0, src, count, chain, false);
}

}  // extern "C"
