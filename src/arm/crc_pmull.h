// The ARM CRC kernels' one algorithm (see internal/crc_folding.h for the
// method and the constants) on 128-bit blocks with PMULL: blocks in the bit
// order of the CRC, folding, inputs shorter than a block, and the end of the
// message. How the last block becomes the running value is the Finish
// policy's: by products (PmullFinish, any polynomial) or by the CRC32
// instructions where they divide by the table's polynomial. A kernel file
// defines EK_CRC_TARGET, its target attribute, before including this header,
// so that each file compiles these with its own instructions; they live in
// an unnamed namespace for that reason.
#pragma once

#ifndef EK_CRC_TARGET
#error "define EK_CRC_TARGET before including arm/crc_pmull.h"
#endif

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/crc_folding.h"

namespace ek {

namespace {

using Block = uint8x16_t;

EK_CRC_TARGET inline Block load_block(const uint8_t *p)
{
    return vld1q_u8(p);
}

EK_CRC_TARGET inline uint64x2_t load_pair(const uint64_t (&pair)[2])
{
    return vld1q_u64(pair);
}

EK_CRC_TARGET inline Block zero_block()
{
    return vdupq_n_u8(0);
}

// The 128-bit carry-less product of 64-bit halves: the low half of a with
// element 0 or 1 of k.
template <int Element>
EK_CRC_TARGET inline Block multiply_low(Block a, uint64x2_t k)
{
    const uint64_t low = vgetq_lane_u64(vreinterpretq_u64_u8(a), 0);
    return vreinterpretq_u8_p128(vmull_p64(low, vgetq_lane_u64(k, Element)));
}

// The high half of a with element 1 of k.
EK_CRC_TARGET inline Block multiply_high(Block a, uint64x2_t k)
{
    return vreinterpretq_u8_p128(vmull_high_p64(vreinterpretq_p64_u8(a), vreinterpretq_p64_u64(k)));
}

// Both products of moving x forward by the distance of k.
EK_CRC_TARGET inline Block products(Block x, uint64x2_t k)
{
    return veorq_u8(multiply_low<0>(x, k), multiply_high(x, k));
}

// x moved forward by the distance of k, added to data.
EK_CRC_TARGET inline Block fold(Block x, uint64x2_t k, Block data)
{
    return veorq_u8(products(x, k), data);
}

// Indices that move a block by bytes: through TBL with them, byte i of the
// result is byte i + k - 16 of the source, or zero where that falls outside
// 0..15 (the index is then 16 or more, below zero wrapping to 240 and up);
// TBX keeps the destination's byte there instead. 0 <= k <= 32.
EK_CRC_TARGET inline uint8x16_t shift_indices(size_t k)
{
    static constexpr uint8_t identity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return vaddq_u8(vld1q_u8(identity), vdupq_n_u8(static_cast<uint8_t>(k - 16)));
}

// A block as loaded into the bit order the folding works in.
template <bool Reflected>
EK_CRC_TARGET inline Block ordered(Block raw)
{
    if constexpr (Reflected) {
        return raw;
    } else {
        const Block reversed_halves = vrev64q_u8(raw);
        return vextq_u8(reversed_halves, reversed_halves, 8);
    }
}

// The running value added to the first 32 bits of a block in memory order.
EK_CRC_TARGET inline Block add_crc(Block b, uint32_t crc)
{
    return veorq_u8(b, vreinterpretq_u8_u32(vsetq_lane_u32(crc, vdupq_n_u32(0), 0)));
}

// Barrett reduction of t, below x^96, to the register, and from the
// register to the running value. In the reflected order t lies in bits
// 0-95 from its x^95 term down; in the other, in bits 0-95 from x^0 up.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t barrett_reduce(const CrcFolding &f, Block t)
{
    const uint64x2_t k = load_pair(f.reduce), p = load_pair(f.polynomial);
    if constexpr (Reflected) {
        // The quotient's terms from x^63 down are the high 64 bits of t plus
        // the top of their product with the multiplier, one bit out of line;
        // the remainder lands in bits 64-95.
        const uint64x2_t top = vshlq_n_u64(vreinterpretq_u64_u8(multiply_low<1>(t, k)), 1);
        const Block q = veorq_u8(t, vreinterpretq_u8_u64(top));
        return vgetq_lane_u32(vreinterpretq_u32_u8(veorq_u8(t, multiply_low<0>(q, p))), 2);
    } else {
        const Block high = vextq_u8(t, zero_block(), 4);
        const Block q = veorq_u8(high, vextq_u8(multiply_low<1>(high, k), zero_block(), 8));
        const Block r = veorq_u8(t, multiply_low<0>(q, p));
        return __builtin_bswap32(vgetq_lane_u32(vreinterpretq_u32_u8(r), 0));
    }
}

// The running value after the block x, the last of the message:
// x x^32 mod P, by way of 96 bits.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t reduce(const CrcFolding &f, Block x)
{
    const uint64x2_t k = load_pair(f.reduce);
    Block t;
    if constexpr (Reflected) {
        t = veorq_u8(multiply_low<0>(x, k), vextq_u8(x, zero_block(), 8));
    } else {
        const Block low = vcombine_u8(vget_low_u8(x), vdup_n_u8(0));
        t = veorq_u8(multiply_low<0>(vextq_u8(x, x, 8), k), vextq_u8(zero_block(), low, 12));
    }
    return barrett_reduce<Reflected>(f, t);
}

// Folds in the last 1 to 15 bytes, which end at end: the block x, followed
// by them, is replaced by its first `rest` bytes moved one block forward
// plus the 16 bytes that end the message.
template <bool Reflected>
EK_CRC_TARGET inline Block fold_partial(const CrcFolding &f, Block x, const uint8_t *end, size_t rest)
{
    const Block last = ordered<Reflected>(load_block(end - 16));
    // Memory order: the first `rest` bytes of x go to the top of a block,
    // the others to the bottom, below the new bytes at the top of last; in
    // the reversed order the same moves, mirrored. Where select is out of
    // range, the bytes of last stay.
    const uint8x16_t head_indices = shift_indices(Reflected ? rest : 32 - rest);
    const uint8x16_t select = shift_indices(Reflected ? 16 + rest : 16 - rest);
    const Block head = vqtbl1q_u8(x, head_indices);
    return fold(head, load_pair(f.fold_by(1)), vqtbx1q_u8(last, x, select));
}

// 4 to 15 bytes as the end of an otherwise zero block, in memory order.
// Reads only the bytes given, by overlapping loads.
EK_CRC_TARGET inline Block load_short(const uint8_t *p, size_t n)
{
    uint64_t low;
    Block high = zero_block();
    if (n >= 8) {
        std::memcpy(&low, p, 8);
        high = vcombine_u8(vdup_n_u8(0), vld1_u8(p + n - 8));
    } else {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        low = a | (static_cast<uint64_t>(b) << (8 * (n - 4)));
    }
    // Where the two loads overlap they hold the same bytes.
    const Block shifted = vqtbl1q_u8(vcombine_u8(vcreate_u8(low), vdup_n_u8(0)), shift_indices(n));
    return vorrq_u8(shifted, high);
}

// The running value after a message of 4 to 15 bytes, given as the end of an
// otherwise zero block (leading zeros leave a CRC from zero unchanged).
template <bool Reflected>
EK_CRC_TARGET inline uint32_t crc_block_end(const CrcFolding &f, uint32_t crc, Block block, size_t n)
{
    // The running value adds to the first four bytes of the message.
    block = veorq_u8(block, vqtbl1q_u8(add_crc(zero_block(), crc), shift_indices(n)));
    return reduce<Reflected>(f, ordered<Reflected>(block));
}

// The end of a message by products: the partial block, then the reduction.
struct PmullFinish {
    template <bool Reflected>
    EK_CRC_TARGET static uint32_t finish(const CrcFolding &f, Block x, const uint8_t *end, size_t rest)
    {
        if (rest)
            x = fold_partial<Reflected>(f, x, end, rest);
        return reduce<Reflected>(f, x);
    }
};

// The blocks before the last of a run of count blocks from p, each
// multiplied by its pair of onto_last from first_pair on, added to sum. Two
// blocks' products are added to each other before they join the sum, which
// halves the chain of additions through it.
template <bool Reflected>
EK_CRC_TARGET inline Block gather(const CrcFolding &f, Block sum, const uint8_t *p, int count, int first_pair)
{
    const auto moved = [&](int i) EK_CRC_TARGET {
        return products(ordered<Reflected>(load_block(p + 16 * i)), load_pair(f.onto_last[first_pair + i]));
    };
    int i = 0;
    for (; i + 2 < count; i += 2)
        sum = veorq_u8(sum, veorq_u8(moved(i), moved(i + 1)));
    if (i + 1 < count)
        sum = veorq_u8(sum, moved(i));
    return sum;
}

// The running value after a message of more than 32 whole blocks: Ways
// blocks in flight, then those and the blocks left over each moved onto the
// last block at once. Out of line, so that shorter inputs keep a small
// frame.
template <int Ways, bool Reflected, typename Finish>
EK_CRC_TARGET __attribute__((noinline)) uint32_t crc_long(const CrcFolding &f, uint32_t crc, const uint8_t *p,
                                                          size_t n)
{
    static_assert(Ways <= 16, "blocks in flight and those left over share onto_last");
    const uint8_t *const end = p + n;
    Block acc[Ways];
    acc[0] = ordered<Reflected>(add_crc(load_block(p), crc));
#pragma GCC unroll 16
    for (int i = 1; i < Ways; ++i)
        acc[i] = ordered<Reflected>(load_block(p + 16 * i));
    p += 16 * Ways;
    const uint64x2_t k = load_pair(f.fold_by(Ways));
    for (; end - p >= 16 * Ways; p += 16 * Ways)
#pragma GCC unroll 16
        for (int i = 0; i < Ways; ++i)
            acc[i] = fold(acc[i], k, ordered<Reflected>(load_block(p + 16 * i)));
    // The blocks in flight, then those left over, each onto the very last
    // block, which is added as it stands. With nothing left over, the last
    // block in flight is that block, and its multipliers (onto_last[31])
    // are zero.
    const int left = static_cast<int>((end - p) / 16);
    const int first_pair = 32 - Ways - left;
    Block moved[Ways];
#pragma GCC unroll 16
    for (int i = 0; i < Ways; ++i)
        moved[i] = products(acc[i], load_pair(f.onto_last[first_pair + i]));
    // Summed as a tree: the sums do not wait on one another.
#pragma GCC unroll 4
    for (int width = Ways / 2; width >= 1; width /= 2)
#pragma GCC unroll 8
        for (int i = 0; i < width; ++i)
            moved[i] = veorq_u8(moved[i], moved[i + width]);
    const Block x = gather<Reflected>(f, moved[0], p, left, 32 - left);
    const Block last = left ? ordered<Reflected>(load_block(p + 16 * (left - 1))) : acc[Ways - 1];
    return Finish::template finish<Reflected>(f, veorq_u8(x, last), end, n % 16);
}

// The running value after n >= 4 bytes: below 16 bytes by loads of just
// those, up to 32 whole blocks by moving each onto the last at once, beyond
// that by crc_long with eight blocks in flight (a fold is a product and an
// addition, some five cycles, and two products start each cycle or two).
template <bool Reflected, typename Finish>
EK_CRC_TARGET inline uint32_t crc_folded(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    if (n < 16)
        return crc_block_end<Reflected>(f, crc, load_short(p, n), n);
    const size_t blocks = n / 16;
    if (blocks > 32)
        return crc_long<8, Reflected, Finish>(f, crc, p, n);
    // The running value adds to the first block, which is the last when it
    // is the only one.
    const int count = static_cast<int>(blocks);
    const Block first = ordered<Reflected>(add_crc(load_block(p), crc));
    Block x = first;
    if (count > 1) {
        const Block moved = products(first, load_pair(f.onto_last[32 - count]));
        x = veorq_u8(gather<Reflected>(f, moved, p + 16, count - 1, 33 - count),
                     ordered<Reflected>(load_block(p + 16 * (count - 1))));
    }
    return Finish::template finish<Reflected>(f, x, p + n, n % 16);
}

// The algorithm for the table's bit order.
template <typename Finish>
EK_CRC_TARGET inline uint32_t crc_kernel(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    return f.reflected ? crc_folded<true, Finish>(f, crc, p, n) : crc_folded<false, Finish>(f, crc, p, n);
}

}  // namespace

}  // namespace ek
