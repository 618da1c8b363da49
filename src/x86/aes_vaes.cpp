// AES with VAES on 256-bit AVX2 registers: two blocks a register, sixteen
// in flight.

#include "x86/aes_kernels.h"

// Fits the shared AES modes to registers of two blocks, for ECB in both directions and CBC
// decryption. CBC encryption and a lone block bypass this type, since the template handles them on
// 128-bit registers.
#define EK_AES_TARGET __attribute__((target("aes,avx2,vaes")))
#include "x86/aes_modes.h"

namespace ek {

namespace {

struct Ymm {
    using Vector = __m256i;
    static constexpr int blocks = 2;
    // An odd block left after the pairs goes to the 128-bit pass: 5 blocks make two registers and
    // one Xmm.
    static constexpr bool masked = false;
    EK_AES_TARGET static Vector load(const uint8_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    EK_AES_TARGET static void store(uint8_t *p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    EK_AES_TARGET static Vector exclusive_or(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
    EK_AES_TARGET static Vector encrypt(Vector x, Vector k) { return _mm256_aesenc_epi128(x, k); }
    EK_AES_TARGET static Vector encrypt_last(Vector x, Vector k) { return _mm256_aesenclast_epi128(x, k); }
    EK_AES_TARGET static Vector decrypt(Vector x, Vector k) { return _mm256_aesdec_epi128(x, k); }
    EK_AES_TARGET static Vector decrypt_last(Vector x, Vector k) { return _mm256_aesdeclast_epi128(x, k); }
    EK_AES_TARGET static Vector broadcast(__m128i block) { return _mm256_broadcastsi128_si256(block); }
    // Block 1 of previous and block 0 of v.
    EK_AES_TARGET static Vector preceding(Vector previous, Vector v)
    {
        // With previous = (C0, C1) and v = (C2, C3) the selector gives (C1, C2), the blocks that
        // CBC decryption XORs into the output.
        return _mm256_permute2x128_si256(previous, v, 0x21);
    }
    EK_AES_TARGET static __m128i last_block(Vector v) { return _mm256_extracti128_si256(v, 1); }
};

}  // namespace

const AesKernels aes_vaes = {aes_expand_key_aesni, crypt_lanes<Ymm>};

}  // namespace ek
