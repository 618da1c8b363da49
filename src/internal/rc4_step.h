// RC4 steps, shared by the portable loop and the kernels.
#pragma once

#include <cstdint>

namespace ek::rc4 {

// One step with i at at (that is, S[i] is *at) and j not yet advanced by
// S[i]: the keystream byte. S[i] is read after the previous step's stores;
// that it meets one of them is rare enough for the processor to guess
// right.
template <typename T>
inline uint8_t step(T *s, T *at, unsigned &j)
{
    const unsigned a = *at;
    j = (j + a) & 255;
    const unsigned b = s[j];
    *at = static_cast<T>(b);
    s[j] = static_cast<T>(a);
    return static_cast<uint8_t>(s[(a + b) & 255]);
}

// From this many bytes a call runs on the permutation widened to 32-bit
// elements, which avoids the partial-word store forwarding that slows byte
// elements down on wide processors; long runs amortise widening it and
// narrowing it back.
constexpr int widening_minimum = 512;

// Runs run(wide) on a copy of the permutation in 32-bit elements and
// stores the result back.
template <typename Run>
inline void on_wide_permutation(uint8_t *state, Run &&run)
{
    uint32_t wide[256];
    for (int n = 0; n < 256; ++n)
        wide[n] = state[n];
    run(wide);
    for (int n = 0; n < 256; ++n)
        state[n] = static_cast<uint8_t>(wide[n]);
}

}  // namespace ek::rc4
