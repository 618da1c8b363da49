// The RC4 stream cipher.

#include "ekutil/rc4.h"

namespace {

// Byte output with the permutation held in elements of type T: 32-bit
// elements avoid the partial-word store forwarding that slows byte
// elements down on wide processors.
template <bool HasSource, typename T>
void generate(T *s, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count)
{
    if (count <= 0)
        return;
    // S[i + 1] is read before this step's swap so that the next index j
    // does not wait for the stores; the swap changes it only when j is
    // i + 1, and then it becomes the old S[i].
    unsigned a = s[i];
    for (int n = 0; n < count; ++n) {
        const unsigned b = s[j];
        const unsigned next_i = (i + 1) & 255;
        unsigned next_a = s[next_i];
        s[i] = static_cast<T>(b);
        s[j] = static_cast<T>(a);
        if (next_i == j)
            next_a = a;
        uint8_t key_byte = static_cast<uint8_t>(s[(a + b) & 255]);
        if constexpr (HasSource)
            key_byte ^= src[n];
        dst[n] = key_byte;
        i = next_i;
        j = (j + next_a) & 255;
        a = next_a;
    }
}

// Long runs amortise widening the permutation and narrowing it back.
constexpr int widening_minimum = 512;

// The context runs half a step ahead: x and y already hold i and j of the
// next output byte. Indices are reduced modulo 256 on use, so a context
// whose x and y were damaged still stays inside its state.
template <bool HasSource>
void crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    unsigned i = static_cast<unsigned>(ctx->x) & 255;
    unsigned j = static_cast<unsigned>(ctx->y) & 255;
    if (count < widening_minimum) {
        generate<HasSource>(ctx->state, i, j, dst, src, count);
    } else {
        uint32_t wide[256];
        for (int n = 0; n < 256; ++n)
            wide[n] = ctx->state[n];
        generate<HasSource>(wide, i, j, dst, src, count);
        for (int n = 0; n < 256; ++n)
            ctx->state[n] = static_cast<uint8_t>(wide[n]);
    }
    ctx->x = static_cast<int32_t>(i);
    ctx->y = static_cast<int32_t>(j);
}

}  // namespace

extern "C" {

EK_API int ek_rc4_init(EKRC4 *ctx, const uint8_t *key, int key_bits)
{
    if (!ctx || !key || key_bits <= 0 || key_bits % 8)
        return -1;
    const unsigned key_length = static_cast<unsigned>(key_bits) / 8;
    uint8_t *s = ctx->state;
    for (unsigned n = 0; n < 256; ++n)
        s[n] = static_cast<uint8_t>(n);
    unsigned j = 0;
    for (unsigned n = 0, k = 0; n < 256; ++n) {
        j = (j + s[n] + key[k]) & 255;
        if (++k == key_length)
            k = 0;
        const uint8_t t = s[n];
        s[n] = s[j];
        s[j] = t;
    }
    ctx->x = 1;
    ctx->y = s[1];
    return 0;
}

EK_API void ek_rc4_crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    if (src)
        crypt<true>(ctx, dst, src, count);
    else
        crypt<false>(ctx, dst, src, count);
}

}  // extern "C"
