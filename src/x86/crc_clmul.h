// The 128-bit pieces every x86 CRC kernel is built from: blocks in the bit
// order of the CRC, folding, inputs shorter than a block, the partial last
// block and the reduction to 32 bits (see internal/crc_folding.h for the
// method and the constants). A kernel file defines EK_CRC_TARGET, its target
// attribute, before including this header, so that each file compiles these
// with its own instructions; they live in an unnamed namespace for that
// reason.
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
// source, or zero where that falls outside 0..15.
alignas(16) constexpr uint8_t shift_table[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

EK_CRC_TARGET inline __m128i load_block(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

EK_CRC_TARGET inline __m128i shuffle_from(size_t offset)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(shift_table + offset));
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

// The next block of the message, in the order of the folding.
template <bool Reflected>
EK_CRC_TARGET inline __m128i next_block(const uint8_t *&p)
{
    const __m128i block = ordered<Reflected>(load_block(p));
    p += 16;
    return block;
}

// x moved forward by the distance of k, added to data.
EK_CRC_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i data)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

// Barrett reduction of the 64-bit u (in the low half) to the register, and
// from the register to the running value.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t barrett_reduce(const CrcFolding &f, __m128i u)
{
    const __m128i k = load_pair(f.barrett);
    if constexpr (Reflected) {
        // Bits 0-31 are the high coefficients; the quotient lands in 0-31 and
        // the remainder in bits 32-63.
        const __m128i low_word = _mm_setr_epi32(-1, 0, 0, 0);
        const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, low_word), k, 0x00), low_word);
        return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(u, _mm_clmulepi64_si128(q, k, 0x10)), 1));
    } else {
        const __m128i q = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(u, 32), k, 0x00), 32);
        const __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(q, k, 0x10));
        return __builtin_bswap32(static_cast<uint32_t>(_mm_cvtsi128_si32(r)));
    }
}

// The running value after the block x, the last of the message: x x^32 mod P,
// by way of 96 and 64 bits.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t reduce(const CrcFolding &f, __m128i x)
{
    const __m128i k = load_pair(f.reduce);
    __m128i u;
    if constexpr (Reflected) {
        const __m128i low_word = _mm_setr_epi32(-1, 0, 0, 0);
        const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_srli_si128(x, 8));
        u = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(t, low_word), k, 0x10), _mm_srli_si128(t, 4));
    } else {
        const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x01), _mm_slli_si128(_mm_move_epi64(x), 4));
        u = _mm_xor_si128(_mm_clmulepi64_si128(t, k, 0x11), _mm_move_epi64(t));
    }
    return barrett_reduce<Reflected>(f, u);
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
    return fold(head, load_pair(f.fold[0]), _mm_blendv_epi8(kept, last, select));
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

// The running value after 0 to 3 bytes: c x^(8n) + M x^32 has degree below
// 64 and goes to Barrett reduction at once.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t crc_tiny(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    uint64_t u;
    if constexpr (Reflected) {
        uint32_t m = 0;  // the bytes as a little-endian number
        for (size_t i = 0; i < n; ++i)
            m |= static_cast<uint32_t>(p[i]) << (8 * i);
        u = static_cast<uint64_t>(crc ^ m) << (32 - 8 * n);
    } else {
        uint64_t m = 0;  // the bytes as a big-endian number
        for (size_t i = 0; i < n; ++i)
            m = (m << 8) | p[i];
        u = (static_cast<uint64_t>(__builtin_bswap32(crc)) << (8 * n)) ^ (m << 32);
    }
    return barrett_reduce<Reflected>(f, _mm_set_epi64x(0, static_cast<long long>(u)));
}

// The running value after fewer than 16 bytes.
template <bool Reflected>
EK_CRC_TARGET inline uint32_t crc_short(const CrcFolding &f, uint32_t crc, const uint8_t *p, size_t n)
{
    if (n < 4)
        return crc_tiny<Reflected>(f, crc, p, n);
    return crc_block_end<Reflected>(f, crc, load_short(p, n), n);
}

}  // namespace

}  // namespace ek
