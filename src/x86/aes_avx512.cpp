// AES with VAES on 512-bit AVX-512 registers: four blocks a register,
// thirty-two in flight.

#include "x86/aes_kernels.h"

#define EK_AES_TARGET __attribute__((target("aes,avx512f,vaes")))
#include "x86/aes_modes.h"

namespace ek {

namespace {

struct Zmm {
    using Vector = __m512i;
    static constexpr int blocks = 4;
    static constexpr bool masked = true;
    EK_AES_TARGET static Vector load(const uint8_t *p) { return _mm512_loadu_si512(p); }
    EK_AES_TARGET static void store(uint8_t *p, Vector v) { _mm512_storeu_si512(p, v); }
    // The first n blocks (1 to 3); the masked-off memory is not touched.
    EK_AES_TARGET static Vector load_first(const uint8_t *p, int n)
    {
        return _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << (2 * n)) - 1), p);
    }
    EK_AES_TARGET static void store_first(uint8_t *p, Vector v, int n)
    {
        _mm512_mask_storeu_epi64(p, static_cast<__mmask8>((1u << (2 * n)) - 1), v);
    }
    EK_AES_TARGET static Vector exclusive_or(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
    EK_AES_TARGET static Vector encrypt(Vector x, Vector k) { return _mm512_aesenc_epi128(x, k); }
    EK_AES_TARGET static Vector encrypt_last(Vector x, Vector k) { return _mm512_aesenclast_epi128(x, k); }
    EK_AES_TARGET static Vector decrypt(Vector x, Vector k) { return _mm512_aesdec_epi128(x, k); }
    EK_AES_TARGET static Vector decrypt_last(Vector x, Vector k) { return _mm512_aesdeclast_epi128(x, k); }
    // The zero-masked forms with every lane kept are the plain instructions;
    // they spare the compiler an undefined source register.
    EK_AES_TARGET static Vector broadcast(__m128i block) { return _mm512_maskz_broadcast_i32x4(0xFFFF, block); }
    // Block 3 of previous and blocks 0-2 of v: 64-bit lanes 6-7 of previous
    // and 0-5 of v.
    EK_AES_TARGET static Vector preceding(Vector previous, Vector v)
    {
        return _mm512_maskz_alignr_epi64(0xFF, v, previous, 6);
    }
    EK_AES_TARGET static __m128i last_block(Vector v) { return _mm512_maskz_extracti32x4_epi32(0xF, v, 3); }
};

}  // namespace

const AesKernels aes_vaes_avx512 = {aes_expand_key_aesni, crypt_lanes<Zmm>};

}  // namespace ek
