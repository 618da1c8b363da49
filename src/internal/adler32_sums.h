// The arithmetic of Adler-32 that the portable loop and the kernels share:
// the modulus, how many bytes the two sums can take before they must be
// reduced, and the sums over a short run of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek::adler32 {

constexpr uint32_t modulus = 65521;

// The largest n for which n bytes of 255 added to sums that start below
// 2^16 (a caller may pass halves that are not yet reduced) leave the second
// sum below 2^32: 255 n (n + 1) / 2 + (n + 1) 65535 < 2^32.
constexpr size_t longest_run = [] {
    uint64_t n = 0;
    while (255 * (n + 1) * (n + 2) / 2 + (n + 2) * uint64_t{65535} <= 0xFFFFFFFFu)
        ++n;
    return static_cast<size_t>(n);
}();
static_assert(longest_run == 5552);

// The sums after n <= longest_run bytes, neither reduced.
inline void add_bytes(uint32_t &s1, uint32_t &s2, const uint8_t *p, size_t n)
{
    for (; n >= 4; n -= 4, p += 4) {
        s1 += p[0];
        s2 += s1;
        s1 += p[1];
        s2 += s1;
        s1 += p[2];
        s2 += s1;
        s1 += p[3];
        s2 += s1;
    }
    for (; n; --n) {
        s1 += *p++;
        s2 += s1;
    }
}

}  // namespace ek::adler32
