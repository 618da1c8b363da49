// The RC4 keystream loop, shared by the portable code and the kernels,
// which differ only in how they run eight steps.
#pragma once

#include <cstdint>

#include "internal/byte_order.h"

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

// Eight steps from at = s + i, i <= 248 so that they stay inside the
// permutation: the eight keystream bytes, the first in the lowest byte.
// A kernel brings its own with the same call.
struct CompiledSteps {
    template <typename T>
    uint64_t operator()(T *s, T *at, unsigned &j) const
    {
        uint64_t key = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            key |= uint64_t{step(s, at + k, j)} << (8 * k);
        return key;
    }
};

// Byte output with the permutation held in elements of type T. Away from
// the end of the permutation, eight steps at a time reach S[i] at constant
// offsets and gather their keystream bytes in one word, which meets the
// source in one XOR.
// The indices are worked on in locals: through the references, every byte
// stored could change them as far as the compiler knows.
template <bool HasSource, typename T, typename EightSteps>
inline void generate(T *s, unsigned &i_io, unsigned &j_io, uint8_t *dst, const uint8_t *src, int count,
                     EightSteps eight_steps)
{
    unsigned i = i_io, j = j_io;
    const auto one_step = [&](int n) {
        uint8_t key_byte = step(s, s + i, j);
        if constexpr (HasSource)
            key_byte ^= src[n];
        dst[n] = key_byte;
        i = (i + 1) & 255;
    };
    int n = 0;
    while (n + 8 <= count) {
        if (i > 248) {
            one_step(n++);
            continue;
        }
        uint64_t key = eight_steps(s, s + i, j);
        if constexpr (HasSource)
            key ^= load_le64(src + n);
        store_le64(dst + n, key);
        n += 8;
        i = (i + 8) & 255;
    }
    for (; n < count; ++n)
        one_step(n);
    i_io = i;
    j_io = j;
}

// From this many bytes a call runs on the permutation widened to 32-bit
// elements, which avoids the partial-word store forwarding that slows byte
// elements down on wide processors; long runs amortise widening it and
// narrowing it back.
constexpr int widening_minimum = 512;

// A whole call over the permutation state: count keystream bytes, XORed
// with src unless it is null, with i and j as step takes them.
template <bool HasSource, typename EightSteps>
inline void crypt_on(uint8_t *state, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count,
                     EightSteps eight_steps)
{
    if (count < widening_minimum) {
        generate<HasSource>(state, i, j, dst, src, count, eight_steps);
        return;
    }
    uint32_t wide[256];
    for (int n = 0; n < 256; ++n)
        wide[n] = state[n];
    generate<HasSource>(wide, i, j, dst, src, count, eight_steps);
    for (int n = 0; n < 256; ++n)
        state[n] = static_cast<uint8_t>(wide[n]);
}

template <typename EightSteps>
inline void crypt(uint8_t *state, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count,
                  EightSteps eight_steps)
{
    if (src)
        crypt_on<true>(state, i, j, dst, src, count, eight_steps);
    else
        crypt_on<false>(state, i, j, dst, src, count, eight_steps);
}

}  // namespace ek::rc4
