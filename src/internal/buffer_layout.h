// Placing the parts of a buffer laid out in one block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// base + offset. Layout functions also run without a buffer (a null base) to
// learn sizes; their pointers then carry the bare offsets, formed in integer
// arithmetic because offsetting a null pointer is undefined.
inline uint8_t *place_in_buffer(uint8_t *base, size_t offset)
{
    if (!base)
        return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(offset));
    return base + offset;
}

// Rounds value (>= 0) up to a multiple of align, a power of two; the caller
// guarantees value + align - 1 fits an int.
constexpr int align_up(int value, int align)
{
    return (value + align - 1) & -align;
}

constexpr bool is_power_of_two(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace ek
