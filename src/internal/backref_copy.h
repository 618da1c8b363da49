// Overlapping back-reference copies: dst[k] = dst[k - back] for k in
// [0, cnt), so a distance below the count repeats the last `back` bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/byte_order.h"

namespace ek {

// Writes exactly cnt bytes. Each block is copied from dst - back, which holds
// the pattern from its start; blocks stay a multiple of back long until the
// last one and never overlap their source, so the number of copies grows
// with log(cnt / back).
inline void copy_backref_exact(uint8_t *dst, size_t back, size_t cnt)
{
    if (back == 1) {
        std::memset(dst, dst[-1], cnt);
        return;
    }
    const uint8_t *src = dst - back;
    size_t written = 0;
    while (written < cnt) {
        const size_t remaining = cnt - written;
        const size_t len = written + back < remaining ? written + back : remaining;
        std::memcpy(dst + written, src, len);
        written += len;
    }
}

inline void copy8(uint8_t *dst, const uint8_t *src)
{
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

inline void copy16(uint8_t *dst, const uint8_t *src)
{
    std::memcpy(dst, src, 16);
}

// The longest copy that copy_backref_fast() treats as short.
constexpr size_t backref_short = 33;

// Bytes from dst that copy_backref_fast(dst, back, cnt) may write: the room
// the caller must provide.
constexpr size_t backref_fast_reach(size_t cnt)
{
    return cnt <= 16 ? 24 : cnt <= backref_short ? 48 : cnt + 15;
}

// For a distance d below 8, the factor that repeats a d-byte value over all
// eight bytes of a word: the sum of 1 << 8dk.
inline constexpr std::array<uint64_t, 8> backref_pattern_spread = [] {
    std::array<uint64_t, 8> factors{};
    for (unsigned d = 1; d < 8; ++d)
        for (unsigned shift = 0; shift < 64; shift += 8 * d)
            factors[d] |= uint64_t{1} << shift;
    return factors;
}();

// For a distance d below 8, the largest multiple of d that is at most 8.
inline constexpr std::array<uint8_t, 8> backref_pattern_stride = [] {
    std::array<uint8_t, 8> strides{};
    for (unsigned d = 1; d < 8; ++d)
        strides[d] = static_cast<uint8_t>(8 - 8 % d);
    return strides;
}();

// As copy_backref_exact() for the first cnt bytes, in units that may write
// past dst + cnt, up to backref_fast_reach(cnt) bytes from dst. Short copies
// (the common case in LZ77 streams) take no loop at all where the distance is
// at least 8: 8-byte units for the first 16 bytes, which a later load of the
// same bytes finds whole in one store more often than 16-byte ones.
inline void copy_backref_fast(uint8_t *dst, size_t back, size_t cnt)
{
    const uint8_t *src = dst - back;
    if (cnt <= backref_short) {
        if (back >= 8) {
            copy8(dst, src);
            copy8(dst + 8, src + 8);
            if (cnt > 16) {
                if (back >= 16) {
                    copy16(dst + 16, src + 16);
                    copy16(dst + 32, src + 32);
                } else {
                    for (size_t k = 16; k < cnt; k += 8)
                        copy8(dst + k, src + k);
                }
            }
        } else {
            // The back bytes of the pattern spread over a word, stored at
            // every multiple of back that is at most 8 bytes from the last.
            const uint64_t mask = (uint64_t{1} << (8 * back)) - 1;
            const uint64_t pattern = (load_le64(src) & mask) * backref_pattern_spread[back];
            const size_t stride = backref_pattern_stride[back];
            for (size_t k = 0; k < cnt; k += stride)
                store_le64(dst + k, pattern);
        }
        return;
    }
    if (back < 16) {
        copy_backref_exact(dst, back, cnt);
        return;
    }
    for (size_t k = 0; k < cnt; k += 16)
        copy16(dst + k, src + k);
}

}  // namespace ek
