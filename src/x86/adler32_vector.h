// The x86 Adler-32 kernels' one algorithm, on vectors of 16, 32 or 64
// bytes. For a vector of B bytes b_t entering with sums s1 and s2:
//   s1 += sum of b_t,  s2 += B s1 + sum of (B - t) b_t.
// Over a run of K vectors the first sum as it stood before each vector is
// gathered (prior), so that s2 += B K s1 + B prior + the weighted sums, and
// the reduction waits for the end of the run. A kernel file defines
// EK_ADLER_TARGET, its target attribute, before including this header; the
// traits V give the vector operations (see Xmm below).
#pragma once

#ifndef EK_ADLER_TARGET
#error "define EK_ADLER_TARGET before including x86/adler32_vector.h"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "internal/adler32_sums.h"

namespace ek {

namespace {

// 64 bytes 0x00, then 64 bytes 0xFF: loaded from keep_last + 64 - B + r,
// the mask keeps the last r bytes of a vector of B.
alignas(64) constexpr auto keep_last = [] {
    struct {
        uint8_t byte[128];
    } mask{};
    for (int i = 64; i < 128; ++i)
        mask.byte[i] = 0xFF;
    return mask;
}();

// Byte weights 64 down to 1: from descending.weight + 64 - B, B down to 1.
alignas(64) constexpr auto descending = [] {
    struct {
        int8_t weight[64];
    } weights{};
    for (int i = 0; i < 64; ++i)
        weights.weight[i] = static_cast<int8_t>(64 - i);
    return weights;
}();

EK_ADLER_TARGET inline uint32_t horizontal_sum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Vectors of 16 bytes (SSSE3): the shape of the traits adler32_vectors
// takes.
struct Xmm {
    using Vector = __m128i;
    static constexpr size_t bytes = 16;

    EK_ADLER_TARGET static Vector zero() { return _mm_setzero_si128(); }
    EK_ADLER_TARGET static Vector load(const uint8_t *p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    // The r bytes that end at end, last in an otherwise zero vector; at least
    // one whole vector precedes end.
    EK_ADLER_TARGET static Vector load_end(const uint8_t *end, size_t r)
    {
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keep_last.byte + 64 - bytes + r));
        return _mm_and_si128(load(end - bytes), keep);
    }
    // Sums of bytes in 32-bit lanes (of 64-bit ones), and weighted sums in
    // 32-bit lanes, weights bytes down to 1.
    EK_ADLER_TARGET static Vector byte_sums(Vector v) { return _mm_sad_epu8(v, _mm_setzero_si128()); }
    EK_ADLER_TARGET static Vector weighted_sums(Vector v)
    {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i *>(descending.weight + 64 - bytes));
        return _mm_madd_epi16(_mm_maddubs_epi16(v, w), _mm_set1_epi16(1));
    }
    EK_ADLER_TARGET static Vector add(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    EK_ADLER_TARGET static uint32_t sum(Vector v) { return horizontal_sum(v); }
};

// The sums after the n < B bytes that end at end, of which at least one
// whole vector comes before: the last vector, with its first B - n bytes
// cleared, which leaves the weights of the others n down to 1.
template <typename V>
EK_ADLER_TARGET inline void add_tail(uint32_t &s1, uint32_t &s2, const uint8_t *end, size_t n)
{
    const typename V::Vector v = V::load_end(end, n);
    const uint32_t bytes = V::sum(V::byte_sums(v)), weighted = V::sum(V::weighted_sums(v));
    // s1 and s2 lie below 2^16, so the terms stay far below 2^32.
    s2 = (s2 + static_cast<uint32_t>(n) * s1 + weighted) % adler32::modulus;
    s1 = (s1 + bytes) % adler32::modulus;
}

// The checksum after n >= V::bytes bytes, reduced.
template <typename V>
EK_ADLER_TARGET inline uint32_t adler32_vectors(uint32_t adler, const uint8_t *p, size_t n)
{
    using Vector = typename V::Vector;
    constexpr size_t run_vectors = adler32::longest_run / V::bytes;
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const uint8_t *const end = p + n;
    while (static_cast<size_t>(end - p) >= V::bytes) {
        const size_t whole = static_cast<size_t>(end - p) / V::bytes;
        const size_t k = whole < run_vectors ? whole : run_vectors;
        Vector first = V::zero(), prior = V::zero(), weighted = V::zero();
        for (size_t i = 0; i < k; ++i, p += V::bytes) {
            const Vector v = V::load(p);
            prior = V::add(prior, first);
            first = V::add(first, V::byte_sums(v));
            weighted = V::add(weighted, V::weighted_sums(v));
        }
        // Every term is below 2^32 for a run of at most longest_run bytes;
        // s1 and s2 may be unreduced (below 2^16) on the first run only.
        const uint32_t run = static_cast<uint32_t>(k * V::bytes);
        s2 = (s2 + run * s1) % adler32::modulus;
        s2 = (s2 + static_cast<uint32_t>(V::bytes) * (V::sum(prior) % adler32::modulus) + V::sum(weighted)) %
             adler32::modulus;
        s1 = (s1 + V::sum(first)) % adler32::modulus;
    }
    if (p != end)
        add_tail<V>(s1, s2, end, static_cast<size_t>(end - p));
    return (s2 << 16) | s1;
}

// The checksum after any n >= 16 bytes: vectors of V, and below their size
// those of 16 bytes.
template <typename V>
EK_ADLER_TARGET inline uint32_t adler32_any(uint32_t adler, const uint8_t *p, size_t n)
{
    return n >= V::bytes ? adler32_vectors<V>(adler, p, n) : adler32_vectors<Xmm>(adler, p, n);
}

}  // namespace

}  // namespace ek
