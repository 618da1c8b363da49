// Inputs the benchmarks share: the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// n bytes from a linear congruential sequence started at seed (its top
// bits: no pattern a checksum or cipher could take a shortcut on).
inline std::vector<uint8_t> pseudo_random_bytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto &b : v) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}
