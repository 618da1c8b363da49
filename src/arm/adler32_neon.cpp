// Adler-32 with Advanced SIMD. For a step of B bytes b_t entering with sums
// s1 and s2:
//   s1 += sum of b_t,  s2 += B s1 + sum of (B - t) b_t.
// Over a run of K steps the first sum as it stood before each step is
// gathered (prior), and the bytes at each offset t are summed across the
// run in 16-bit columns, so that
//   s2 += B K s1 + B prior + sum of (B - t) column_t,
// the weights applied and the sums reduced once at the end of the run. A
// step of four vectors costs one dependent pairwise addition on the first
// sum, so 64 bytes go in about the time of one.

#include "arm/adler32_kernels.h"

#include <arm_neon.h>

#include <algorithm>
#include <array>

#include "internal/adler32_sums.h"

namespace ek {

namespace {

using adler32::modulus;

// Weights 64 down to 1: a step of B bytes takes those from 64 - B on.
constexpr auto descending = [] {
    std::array<uint16_t, 64> weights{};
    for (int i = 0; i < 64; ++i)
        weights[static_cast<size_t>(i)] = static_cast<uint16_t>(64 - i);
    return weights;
}();

// The column sums of one vector's place in a step: bytes 0-7 and 8-15.
struct Columns {
    uint16x8_t low = vdupq_n_u16(0), high = vdupq_n_u16(0);

    void add(uint8x16_t v)
    {
        low = vaddw_u8(low, vget_low_u8(v));
        high = vaddw_high_u8(high, v);
    }
    // acc plus each column times its weight, from weight on.
    uint32x4_t weigh(uint32x4_t acc, const uint16_t *weight) const
    {
        const uint16x8_t w0 = vld1q_u16(weight), w1 = vld1q_u16(weight + 8);
        acc = vmlal_u16(acc, vget_low_u16(low), vget_low_u16(w0));
        acc = vmlal_high_u16(acc, low, w0);
        acc = vmlal_u16(acc, vget_low_u16(high), vget_low_u16(w1));
        return vmlal_high_u16(acc, high, w1);
    }
};

// The sums after the whole steps of Q vectors from p while they last, each
// run reduced; p moves past them. s1 and s2 may be unreduced (below 2^16)
// on the first run only.
template <int Q>
inline void add_steps(uint32_t &s1, uint32_t &s2, const uint8_t *&p, const uint8_t *end)
{
    constexpr size_t bytes = 16 * Q;
    // The runs end before the sums could overflow, and before the columns
    // could (257 bytes of 255 fill 16 bits).
    constexpr size_t run_steps = std::min(adler32::longest_run / bytes, size_t{0xFFFF / 0xFF});
    while (static_cast<size_t>(end - p) >= bytes) {
        const size_t whole = static_cast<size_t>(end - p) / bytes;
        const size_t k = whole < run_steps ? whole : run_steps;
        uint32x4_t first = vdupq_n_u32(0), prior = vdupq_n_u32(0);
        Columns columns[Q];
        for (size_t i = 0; i < k; ++i, p += bytes) {
            uint8x16_t v[Q];
#pragma GCC unroll 4
            for (int q = 0; q < Q; ++q)
                v[q] = vld1q_u8(p + 16 * q);
            prior = vaddq_u32(prior, first);
            uint16x8_t pairs = vpaddlq_u8(v[0]);
#pragma GCC unroll 4
            for (int q = 1; q < Q; ++q)
                pairs = vpadalq_u8(pairs, v[q]);
            first = vpadalq_u16(first, pairs);
#pragma GCC unroll 4
            for (int q = 0; q < Q; ++q)
                columns[q].add(v[q]);
        }
        uint32x4_t weighted = vdupq_n_u32(0);
#pragma GCC unroll 4
        for (int q = 0; q < Q; ++q)
            weighted = columns[q].weigh(weighted, descending.data() + 64 - bytes + 16 * q);
        // Every term is below 2^32 for a run of at most longest_run bytes.
        const uint32_t run = static_cast<uint32_t>(k * bytes);
        s2 = (s2 + run * s1) % modulus;
        s2 = (s2 + static_cast<uint32_t>(bytes) * (vaddvq_u32(prior) % modulus) + vaddvq_u32(weighted)) % modulus;
        s1 = (s1 + vaddvq_u32(first)) % modulus;
    }
}

// The sums, reduced, after the r < 16 bytes that end at end, of which at
// least one whole vector comes before: the last vector with its first
// 16 - r bytes cleared, which leaves the others the weights r down to 1.
inline void add_tail(uint32_t &s1, uint32_t &s2, const uint8_t *end, size_t r)
{
    static constexpr uint8_t offsets[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8x16_t keep = vcgtq_u8(vld1q_u8(offsets), vdupq_n_u8(static_cast<uint8_t>(15 - r)));
    const uint8x16_t v = vandq_u8(vld1q_u8(end - 16), keep);
    Columns columns;
    columns.add(v);
    const uint32_t bytes = vaddlvq_u8(v), weighted = vaddvq_u32(columns.weigh(vdupq_n_u32(0), descending.data() + 48));
    // s1 and s2 lie below 2^16, so the terms stay far below 2^32.
    s2 = (s2 + static_cast<uint32_t>(r) * s1 + weighted) % modulus;
    s1 = (s1 + bytes) % modulus;
}

}  // namespace

uint32_t adler32_neon(uint32_t adler, const uint8_t *buf, size_t len)
{
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const uint8_t *const end = buf + len;
    add_steps<4>(s1, s2, buf, end);
    add_steps<1>(s1, s2, buf, end);
    if (buf != end)
        add_tail(s1, s2, end, static_cast<size_t>(end - buf));
    return (s2 << 16) | s1;
}

}  // namespace ek
