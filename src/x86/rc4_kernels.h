// x86 RC4 kernel beside the portable loop in src/rc4.cpp; an Rc4Kernel.
#pragma once

#include <cstdint>

namespace ek {

// x86-64 (general registers only).
void rc4_x86_64(uint8_t *state, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count);

}  // namespace ek
