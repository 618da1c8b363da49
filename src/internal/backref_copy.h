// Overlapping back-reference copies: dst[k] = dst[k - back] for k in
// [0, cnt), so a distance below the count repeats the last `back` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
}

// Room after dst + cnt that copy_backref_fast() may overwrite.
constexpr size_t backref_fast_slack = 16;

// As copy_backref_exact() for the first cnt bytes, but may write up to
// backref_fast_slack bytes past dst + cnt; the caller guarantees that room.
inline void copy_backref_fast(uint8_t *dst, size_t back, size_t cnt)
{
    const uint8_t *src = dst - back;
    if (back >= 16) {
        for (size_t k = 0; k < cnt; k += 16)
            copy16(dst + k, src + k);
        return;
    }
    if (back == 1 || cnt > 64) {
        copy_backref_exact(dst, back, cnt);
        return;
    }
    size_t k = 0;
    size_t step_back = back;
    if (back < 8) {
        // Lay down the first 8 bytes one by one; after them, the smallest
        // multiple of back that is at least 8 is a distance at which 8-byte
        // units read only bytes already written, and the pattern repeats.
        for (; k < 8; ++k)
            dst[k] = src[k];
        step_back = (8 + back - 1) / back * back;
    }
    for (; k < cnt; k += 8)
        copy8(dst + k, dst + k - step_back);
}

}  // namespace ek
