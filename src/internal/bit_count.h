// Counting set bits without a library call: std::popcount on a 64-bit value
// becomes a call into the compiler's runtime library where the target has no
// population-count instruction.
#pragma once

#include <cstdint>

namespace ek {

// The number of set bits: counted in pairs, nibbles and bytes, then the
// bytes summed by one multiplication.
constexpr int bit_count(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

static_assert(bit_count(0) == 0 && bit_count(~uint64_t{0}) == 64 && bit_count(0x8000000000000001u) == 2);

}  // namespace ek
