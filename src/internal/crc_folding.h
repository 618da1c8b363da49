// Constants for computing a CRC by carry-less multiplication ("folding"),
// derived from the polynomial by constexpr code, for every processor's
// kernels alike.
//
// One 32-bit method serves every table ek_crc_init fills. The update
// c = T[(c ^ byte) & 0xFF] ^ (c >> 8) is that of a 32-bit CRC in one of two
// bit orders:
//  - reflected: c is the register, bit j the coefficient of x^(31-j), and the
//    data bits enter least significant bit first. A width-w CRC keeps its
//    register in the low w bits, which makes it the 32-bit CRC modulo
//    x^(32-w) P(x): its bit-reversed polynomial q, read as a 32-bit one.
//  - MSB-first: c is the byte reversal of the register, which holds the CRC
//    in its top w bits, bit j the coefficient of x^j; the data bits enter
//    most significant bit first. That is the 32-bit CRC modulo x^(32-w) P(x),
//    the polynomial poly << (32 - w).
// The modulus need not be irreducible: nothing below divides by x.
//
// The message polynomial M, with the running value added to its first 32
// bits, has the new running value M(x) x^32 mod P. A kernel folds: 128 bits A
// lying D bits before later data B are replaced by a 128-bit value congruent
// to A x^D, two 64 x 32-bit carry-less products of A's halves with x^k mod P,
// added to B. The products for different blocks do not depend on each
// other, so a run of up to 32 blocks moves onto its last block in one step:
// that is how short inputs, and the blocks in flight at the end of a long
// one, are gathered. One block of 128 bits remains; one product takes it to
// 96 bits, and Barrett reduction of those by floor(x^96 / P), exact for any
// dividend below x^96, gives the 32-bit remainder in two more.
//
// Registers hold 128-bit blocks as loaded from memory: byte i of the data in
// byte i of the register. In the reflected order that makes bit m the
// coefficient of x^(127-m); in the MSB-first order the kernel reverses the
// bytes of each block, so bit m is the coefficient of x^m. The constants
// below are stored in the order the kernel multiplies: in the reflected
// order each is the 33-bit reversal of its polynomial (bit i the coefficient
// of x^(32-i)), which also absorbs the one-bit offset of a product of two
// reversed operands; in the MSB-first order each is the polynomial itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

struct CrcFolding {
    // Multipliers that move a 128-bit block forward, element 0 for the low
    // 64 bits of the register, element 1 for the high 64 bits. onto_last[i]
    // moves a block by 31 - i blocks of 128 bits, onto the last of 32
    // consecutive blocks, so that any run of blocks finds its multipliers
    // side by side; onto_last[31], for the last block itself, is zero.
    alignas(64) uint64_t onto_last[32][2];
    // x^96 mod P, which takes the last block to 96 bits, and the Barrett
    // multiplier floor(x^96 / P) less its x^64 term (in the reflected order
    // its 64-bit reversal), which divides those by P.
    alignas(16) uint64_t reduce[2];
    // P itself, with its x^32 term; the high half is zero.
    alignas(16) uint64_t polynomial[2];
    bool reflected;

    // The multipliers that move a block forward by 1 to 31 blocks.
    constexpr const uint64_t (&fold_by(int blocks) const)[2] { return onto_last[31 - blocks]; }
};

namespace crc_folding_detail {

constexpr uint64_t reverse_bits(uint64_t v, int width)
{
    uint64_t r = 0;
    for (int bit = 0; bit < width; ++bit)
        if ((v >> bit) & 1)
            r |= uint64_t{1} << (width - 1 - bit);
    return r;
}

// x^e mod p for each e of a non-decreasing list, in one pass from the
// smallest to the largest; p has degree 32 (its x^32 term included).
template <int N>
constexpr void powers_mod(uint64_t p, const int (&exponents)[N], uint64_t (&out)[N])
{
    uint64_t r = 1;
    int e = 0;
    for (int i = 0; i < N; ++i) {
        for (; e < exponents[i]; ++e) {
            r <<= 1;
            if ((r >> 32) & 1)
                r ^= p;
        }
        out[i] = r;
    }
}

// floor(x^96 / p) less its x^64 term (always present), one quotient bit per
// step of the long division; window holds the remainder's coefficients from
// x^(32+shift) down to x^shift.
constexpr uint64_t quotient_x96(uint64_t p)
{
    uint64_t quotient = 0;
    uint64_t window = uint64_t{1} << 32;
    for (int shift = 64; shift >= 0; --shift) {
        if ((window >> 32) & 1) {
            if (shift < 64)
                quotient |= uint64_t{1} << shift;
            window ^= p;
        }
        window <<= 1;
    }
    return quotient;
}

}  // namespace crc_folding_detail

// The constants for the 32-bit CRC of the given bit order whose polynomial,
// without its x^32 term, is poly: bit-reversed when reflected (0xEDB88320
// for the common CRC-32), in normal form otherwise (0x04C11DB7).
constexpr CrcFolding crc_folding(bool reflected, uint32_t poly)
{
    using namespace crc_folding_detail;
    const uint64_t p = (uint64_t{1} << 32) | (reflected ? reverse_bits(poly, 32) : poly);
    CrcFolding f{};
    f.reflected = reflected;

    // Moving by D bits takes x^(D+32) and x^(D-32) in the reflected order (the
    // offset of 32 lines a product up with the block it lands on), x^D and
    // x^(D+64) in the other; the reduction takes x^96 in both.
    // Distances ascend, so the exponents do too.
    constexpr int moves = 31;
    int distances[moves] = {};
    uint64_t *pairs[moves] = {};
    for (int blocks = 1; blocks <= moves; ++blocks) {
        distances[blocks - 1] = 128 * blocks;
        pairs[blocks - 1] = f.onto_last[31 - blocks];
    }
    int exponents[1 + 2 * moves] = {96};
    for (int k = 0; k < moves; ++k) {
        exponents[1 + 2 * k] = reflected ? distances[k] - 32 : distances[k];
        exponents[2 + 2 * k] = reflected ? distances[k] + 32 : distances[k] + 64;
    }
    uint64_t power[1 + 2 * moves] = {};
    powers_mod(p, exponents, power);

    const auto form = [reflected](uint64_t v) { return reflected ? reverse_bits(v, 33) : v; };
    for (int k = 0; k < moves; ++k) {
        const uint64_t nearer = form(power[1 + 2 * k]), further = form(power[2 + 2 * k]);
        // The earlier bits travel further: the low half of a reflected block,
        // the high half of an MSB-first one.
        pairs[k][0] = reflected ? further : nearer;
        pairs[k][1] = reflected ? nearer : further;
    }
    f.reduce[0] = form(power[0]);  // x^96
    // A 64-bit reversal: the quotient's product is shifted into line after.
    f.reduce[1] = reflected ? reverse_bits(quotient_x96(p), 64) : quotient_x96(p);
    f.polynomial[0] = form(p);
    return f;
}

// The constants of a table that ek_crc_init filled, recovered from the
// table itself (its polynomial and bit order show in two entries, and the
// eight entries at one-bit indices confirm them); false for a table that no
// rule fills. A few hundred steps plus crc_folding: callers keep the result.
bool crc_folding_of_table(const uint32_t *table, CrcFolding &folding);

}  // namespace ek
