// The x86 CRC kernels' one algorithm (see internal/crc_folding.h for the
// method and the constants): crc_folded runs it on vectors of 1, 2 or 4
// blocks of 128 bits, with the 128-bit pieces every kernel shares: blocks in
// the bit order of the CRC, folding, inputs shorter than a block, the
// partial last block and the reduction to 32 bits. A kernel file defines
// EK_CRC_TARGET, its target attribute, before including this header, so that
// each file compiles these with its own instructions; they live in an
// unnamed namespace for that reason.
#pragma once

#ifndef EK_CRC_TARGET
#error "define EK_CRC_TARGET before including x86/crc_clmul.h"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/crc_folding.h"

namespace ek {

namespace {

// Byte shuffles that move a block by a number of bytes: with the mask
// loaded from shift_table + k, byte i of the result is byte i + k - 16 of the
// source, or zero where that falls outside 0..15 (a mask byte with its top
// bit set clears).
alignas(16) constexpr auto shift_table = [] {
    struct {
        uint8_t byte[48];
    } table{};
    for (int i = 0; i < 48; ++i)
        table.byte[i] = i >= 16 && i < 32 ? static_cast<uint8_t>(i - 16) : 0x80;
    return table;
}();

EK_CRC_TARGET inline __m128i load_block(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

EK_CRC_TARGET inline __m128i shuffle_from(size_t offset)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(shift_table.byte + offset));
}

EK_CRC_TARGET inline __m128i load_pair(const uint64_t (&pair)[2])
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(pair));
}

EK_CRC_TARGET inline __m128i byte_reversal()
{
    return _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// A block as loaded into the bit order the folding works in.
template <bool Reflected>
EK_CRC_TARGET inline __m128i ordered(__m128i raw)
{
    if constexpr (Reflected)
        return raw;
    else
        return _mm_shuffle_epi8(raw, byte_reversal());
}

// x moved forward by the distance of k, added to data.
EK_CRC_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i data)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

// Barrett reduction of t, below x^96, to the register, and from the
// register to the running value. In the reflected order t lies in bits
// 0-95 from its x^95 term down; in the other, in bits 0-95 from x^0 up.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t barrett_reduce(const CrcFolding &f, __m128i t)
{
    const __m128i k = load_pair(f.reduce), p = load_pair(f.polynomial);
    if constexpr (Reflected) {
        // The quotient's terms from x^63 down are the high 64 bits of t plus
        // the top of their product with the multiplier, one bit out of line;
        // the remainder lands in bits 64-95.
        const __m128i top = _mm_slli_epi64(_mm_clmulepi64_si128(t, k, 0x10), 1);
        const __m128i q = _mm_xor_si128(t, top);
        return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, _mm_clmulepi64_si128(q, p, 0x00)), 2));
    } else {
        const __m128i high = _mm_srli_si128(t, 4);
        const __m128i q = _mm_xor_si128(high, _mm_srli_si128(_mm_clmulepi64_si128(high, k, 0x10), 8));
        const __m128i r = _mm_xor_si128(t, _mm_clmulepi64_si128(q, p, 0x00));
        return __builtin_bswap32(static_cast<uint32_t>(_mm_cvtsi128_si32(r)));
    }
}

// The running value after the block x, the last of the message:
// x x^32 mod P, by way of 96 bits.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t reduce(const CrcFolding &f, __m128i x)
{
    const __m128i k = load_pair(f.reduce);
    __m128i t;
    if constexpr (Reflected)
        t = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_srli_si128(x, 8));
    else
        t = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x01), _mm_slli_si128(_mm_move_epi64(x), 4));
    return barrett_reduce<Reflected>(f, t);
}

// Folds in the last 1 to 15 bytes, which end at end: the block x, followed
// by them, is replaced by its first `rest` bytes moved one block forward
// plus the 16 bytes that end the message.
template <bool Reflected>
EK_CRC_TARGET inline __m128i fold_partial(const CrcFolding &f, __m128i x, const uint8_t *end, size_t rest)
{
    const __m128i last = ordered<Reflected>(load_block(end - 16));
    __m128i head, kept, select;
    if constexpr (Reflected) {
        // Memory order: the first `rest` bytes of x go to the top of a block,
        // the others to the bottom, below the new bytes at the top of last.
        head = _mm_shuffle_epi8(x, shuffle_from(rest));
        select = shuffle_from(16 + rest);
        kept = _mm_shuffle_epi8(x, select);
    } else {
        // Reversed order: the same moves, mirrored.
        head = _mm_shuffle_epi8(x, shuffle_from(32 - rest));
        select = shuffle_from(16 - rest);
        kept = _mm_shuffle_epi8(x, select);
    }
    // select has its top bit set exactly where the bytes of last belong.
    return fold(head, load_pair(f.fold_by(1)), _mm_blendv_epi8(kept, last, select));
}

// 4 to 15 bytes as the end of an otherwise zero block, in memory order.
// Reads only the bytes given, by overlapping loads.
EK_CRC_TARGET inline __m128i load_short(const uint8_t *p, size_t n)
{
    uint64_t low;
    __m128i high = _mm_setzero_si128();
    if (n >= 8) {
        std::memcpy(&low, p, 8);
        high = _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + n - 8)), 8);
    } else {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        low = a | (static_cast<uint64_t>(b) << (8 * (n - 4)));
    }
    // Where the two loads overlap they hold the same bytes.
    const __m128i shifted = _mm_shuffle_epi8(_mm_set_epi64x(0, static_cast<long long>(low)), shuffle_from(n));
    return _mm_or_si128(shifted, high);
}

// The running value after a message of 4 to 15 bytes, given as the end of an
// otherwise zero block (leading zeros leave a CRC from zero unchanged).
template <bool Reflected>
EK_CRC_TARGET inline uint32_t crc_block_end(const CrcFolding &f, uint32_t crc, __m128i block, size_t n)
{
    // The running value adds to the first four bytes of the message.
    block = _mm_xor_si128(block, _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(crc)), shuffle_from(n)));
    return reduce<Reflected>(f, ordered<Reflected>(block));
}

// Vectors of one block, for PCLMULQDQ alone: the shape of the traits that
// crc_folded takes.
struct Blocks {
    using Vector = __m128i;
    static constexpr int lanes = 1;

    EK_CRC_TARGET static Vector zero() { return _mm_setzero_si128(); }
    EK_CRC_TARGET static Vector load(const uint8_t *p) { return load_block(p); }
    template <bool Reflected>
    EK_CRC_TARGET static Vector ordered(Vector v)
    {
        return ek::ordered<Reflected>(v);
    }
    // The same multipliers for every block.
    EK_CRC_TARGET static Vector broadcast(const uint64_t (&pair)[2]) { return load_pair(pair); }
    // Multipliers for each block, from lanes consecutive pairs.
    EK_CRC_TARGET static Vector multipliers(const uint64_t (*pairs)[2]) { return load_pair(*pairs); }
    EK_CRC_TARGET static Vector fold(Vector x, Vector k, Vector data) { return ek::fold(x, k, data); }
    // The running value added to the first 32 bits of the message.
    EK_CRC_TARGET static Vector add_crc(Vector v, uint32_t crc)
    {
        return _mm_xor_si128(v, _mm_cvtsi32_si128(static_cast<int>(crc)));
    }
    // The last block, and the sum of all.
    EK_CRC_TARGET static __m128i last_block(Vector v) { return v; }
    EK_CRC_TARGET static __m128i sum_of_blocks(Vector v) { return v; }
    EK_CRC_TARGET static __m128i load_short(const uint8_t *p, size_t n) { return ek::load_short(p, n); }
};

// The blocks before the last of a run of count blocks from p, each
// multiplied by its pair of onto_last from first_pair on, added to the
// products in sum (if sum_used) and summed into one block; the running
// value is added to the first block when crc_first is set. Whole vectors
// first (one may hold the last block, whose multiplier is zero), then one
// block at a time; the products do not depend on each other.
template <typename V, bool Reflected>
EK_CRC_TARGET inline __m128i gather(const CrcFolding &f, typename V::Vector sum, bool sum_used, const uint8_t *p,
                                    int count, int first_pair, bool crc_first, uint32_t crc)
{
    const int in_vectors = V::lanes == 1 ? count - 1 : count;
    int i = 0;
    for (; i + V::lanes <= in_vectors; i += V::lanes) {
        typename V::Vector v = V::load(p + 16 * i);
        if (crc_first && i == 0)
            v = V::add_crc(v, crc);
        sum = V::fold(V::template ordered<Reflected>(v), V::multipliers(f.onto_last + first_pair + i), sum);
        sum_used = true;
    }
    __m128i x = sum_used ? V::sum_of_blocks(sum) : _mm_setzero_si128();
    // Fewer blocks than a vector holds, one at a time.
#pragma GCC unroll 4
    for (int r = 0; r < V::lanes - 1; ++r, ++i) {
        if (i >= count - 1)
            break;
        __m128i b = load_block(p + 16 * i);
        if (crc_first && i == 0)
            b = _mm_xor_si128(b, _mm_cvtsi32_si128(static_cast<int>(crc)));
        x = fold(ordered<Reflected>(b), load_pair(f.onto_last[first_pair + i]), x);
    }
    return x;
}

// The running value after the partial block that may end a message.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t finish(const CrcFolding &f, __m128i x, const uint8_t *end, size_t rest)
{
    if (rest)
        x = fold_partial<Reflected>(f, x, end, rest);
    return reduce<Reflected>(f, x);
}

// The running value after a message of more than 32 whole blocks: Ways
// vectors in flight, then those and the blocks left over each moved onto the
// last block at once. Out of line, so that shorter inputs keep a small
// frame.
template <typename V, int Ways, bool Reflected>
EK_CRC_TARGET __attribute__((noinline)) uint32_t crc_long(const CrcFolding &f, uint32_t crc, const uint8_t *p,
                                                          size_t n)
{
    const uint8_t *const end = p + n;
    using Vector = typename V::Vector;
    constexpr int in_flight = Ways * V::lanes;
    static_assert(in_flight <= 16, "blocks in flight and those left over share onto_last");
    constexpr ptrdiff_t width = 16 * V::lanes;
    const auto next = [&p]() EK_CRC_TARGET {
        const Vector v = V::template ordered<Reflected>(V::load(p));
        p += width;
        return v;
    };
    Vector acc[Ways];
    acc[0] = V::template ordered<Reflected>(V::add_crc(V::load(p), crc));
    p += width;
#pragma GCC unroll 16
    for (int i = 1; i < Ways; ++i)
        acc[i] = next();
    const Vector k = V::broadcast(f.fold_by(in_flight));
    while (end - p >= Ways * width)
        for (int i = 0; i < Ways; ++i)
            acc[i] = V::fold(acc[i], k, next());
    // The blocks in flight, then those left over, each onto the very last
    // block, which is added as it stands.
    const int left = static_cast<int>((end - p) / 16);
    const int first_pair = 32 - in_flight - left;
    Vector sum = V::zero();
    // A single block last in flight, with nothing left over, is that block.
    constexpr bool single = V::lanes == 1;
    const int multiplied = single && left == 0 ? Ways - 1 : Ways;
#pragma GCC unroll 16
    for (int i = 0; i < Ways; ++i)
        if (i < multiplied)
            sum = V::fold(acc[i], V::multipliers(f.onto_last + first_pair + i * V::lanes), sum);
    const __m128i x = gather<V, Reflected>(f, sum, true, p, left, 32 - left, false, 0);
    const __m128i last = left ? ordered<Reflected>(load_block(p + 16 * (left - 1))) : V::last_block(acc[Ways - 1]);
    return finish<Reflected>(f, _mm_xor_si128(x, last), end, n % 16);
}

// The running value after a message of 2 to 32 whole blocks and a partial
// one: every block but the last moved onto the last, which is added as it
// stands.
template <typename V, bool Reflected>
EK_CRC_TARGET inline uint32_t crc_gathered(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    const int count = static_cast<int>(n / 16);
    const __m128i moved = gather<V, Reflected>(f, V::zero(), false, p, count, 32 - count, true, crc);
    return finish<Reflected>(f, _mm_xor_si128(moved, ordered<Reflected>(load_block(p + 16 * (count - 1)))), p + n,
                             n % 16);
}

// The same on vectors of V, out of line so that the other paths keep a
// small frame.
template <typename V, bool Reflected>
EK_CRC_TARGET __attribute__((noinline)) uint32_t crc_gathered_vectors(const CrcFolding &f, uint32_t crc,
                                                                      const uint8_t *p, size_t n)
{
    return crc_gathered<V, Reflected>(f, crc, p, n);
}

// The running value after n >= 4 bytes: below 16 bytes by loads of just
// those, up to 32 whole blocks by moving each onto the last at once, beyond
// that by crc_long. V is Blocks or wider traits of the same shape;
// Ways * V::lanes is at most 16.
template <typename V, int Ways, bool Reflected>
EK_CRC_TARGET inline uint32_t crc_folded(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    if (n < 16)
        return crc_block_end<Reflected>(f, crc, V::load_short(p, n), n);
    const size_t blocks = n / 16;
    if (blocks > 32)
        return crc_long<V, Ways, Reflected>(f, crc, p, n);
    if (blocks == 1) {
        const __m128i x = ordered<Reflected>(_mm_xor_si128(load_block(p), _mm_cvtsi32_si128(static_cast<int>(crc))));
        return finish<Reflected>(f, x, p + n, n % 16);
    }
    if constexpr (V::lanes > 1) {
        if (blocks >= static_cast<size_t>(V::lanes))
            return crc_gathered_vectors<V, Reflected>(f, crc, p, n);
    }
    return crc_gathered<Blocks, Reflected>(f, crc, p, n);
}

// A kernel: the algorithm for the table's bit order.
template <typename V, int Ways>
EK_CRC_TARGET inline uint32_t crc_kernel(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    return f.reflected ? crc_folded<V, Ways, true>(f, crc, p, n) : crc_folded<V, Ways, false>(f, crc, p, n);
}

}  // namespace

}  // namespace ek
