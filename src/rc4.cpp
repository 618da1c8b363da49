// The RC4 stream cipher.

#include "ekutil/rc4.h"

#include "internal/byte_order.h"
#include "internal/kernels.h"
#include "internal/rc4_step.h"

namespace {

// Byte output with the permutation held in elements of type T. Away from
// the end of the permutation, eight steps at a time reach S[i] at constant
// offsets and gather their keystream bytes in one word, which meets the
// source in one XOR.
template <bool HasSource, typename T>
void generate(T *s, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count)
{
    const auto one_step = [&](int n) {
        uint8_t key_byte = ek::rc4::step(s, s + i, j);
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
        T *at = s + i;
        uint64_t key = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            key |= uint64_t{ek::rc4::step(s, at + k, j)} << (8 * k);
        if constexpr (HasSource)
            key ^= ek::load_le64(src + n);
        ek::store_le64(dst + n, key);
        n += 8;
        i = (i + 8) & 255;
    }
    for (; n < count; ++n)
        one_step(n);
}

// The context runs half a step ahead: x and y already hold i and j of the
// next output byte, j advanced by S[i]; the steps here take j before that
// addition. Indices are reduced modulo 256 on use, so a context whose x and
// y were damaged still stays inside its state.
template <bool HasSource>
void crypt(EKRC4 *ctx, uint8_t *dst, const uint8_t *src, int count)
{
    if (count <= 0)
        return;
    unsigned i = static_cast<unsigned>(ctx->x) & 255;
    unsigned j = (static_cast<unsigned>(ctx->y) - ctx->state[i]) & 255;
    if (const ek::Rc4Kernel kernel = ek::kernels().rc4.get())
        kernel(ctx->state, i, j, dst, src, count);
    else if (count < ek::rc4::widening_minimum)
        generate<HasSource>(ctx->state, i, j, dst, src, count);
    else
        ek::rc4::on_wide_permutation(ctx->state,
                                     [&](uint32_t *wide) { generate<HasSource>(wide, i, j, dst, src, count); });
    ctx->x = static_cast<int32_t>(i);
    ctx->y = static_cast<int32_t>((j + ctx->state[i]) & 255);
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
