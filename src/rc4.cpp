// The RC4 stream cipher.

#include "ekutil/rc4.h"

namespace {

// The context runs half a step ahead: x and y already hold i and j of the
// next output byte. Indices are reduced modulo 256 on use, so a context
// whose x and y were damaged still stays inside its state.
template <bool HasSource>
void crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    uint8_t *s = ctx->state;
    unsigned i = static_cast<unsigned>(ctx->x) & 255;
    unsigned j = static_cast<unsigned>(ctx->y) & 255;
    for (int n = 0; n < count; ++n) {
        const uint8_t a = s[i], b = s[j];
        s[i] = b;
        s[j] = a;
        uint8_t key_byte = s[(a + b) & 255];
        if constexpr (HasSource)
            key_byte ^= src[n];
        dst[n] = key_byte;
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
    }
    ctx->x = static_cast<int32_t>(i);
    ctx->y = static_cast<int32_t>(j);
}

}  // namespace

extern "C" {

EK_API int ek_rc4_init(EKRC4 *ctx, const uint8_t *key, int key_bits)
{
    if (key_bits <= 0 || key_bits % 8)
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
