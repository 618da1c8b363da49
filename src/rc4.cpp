// The RC4 stream cipher.

#include "ekutil/rc4.h"

#include "internal/kernels.h"
#include "internal/rc4_step.h"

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

// The context runs half a step ahead: x and y already hold i and j of the
// next output byte, j advanced by S[i]; the steps here take j before that
// addition. Indices are reduced modulo 256 on use, so a context whose x and
// y were damaged still stays inside its state.
EK_API void ek_rc4_crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    if (count <= 0)
        return;
    unsigned i = static_cast<unsigned>(ctx->x) & 255;
    unsigned j = (static_cast<unsigned>(ctx->y) - ctx->state[i]) & 255;
    if (const ek::Rc4Kernel kernel = ek::kernels().rc4.get())
        kernel(ctx->state, i, j, dst, src, count);
    else
        ek::rc4::crypt(ctx->state, i, j, dst, src, count, ek::rc4::CompiledSteps{});
    ctx->x = static_cast<int32_t>(i);
    ctx->y = static_cast<int32_t>((j + ctx->state[i]) & 255);
}

}  // extern "C"
