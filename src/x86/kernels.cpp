// The x86 kernel ladder: from the oldest instruction set to the newest, each
// rung returns when the feature word lacks it, so every kernel below a rung
// may use everything above it. A newer kernel for the same entry is set after
// the older one and replaces it. A new kernel is one line at its rung.

#include "internal/kernels.h"

#include "x86/adler32_kernels.h"
#include "x86/aes_kernels.h"
#include "x86/base64_kernels.h"
#include "x86/cpu_features.h"
#include "x86/crc_kernels.h"
#include "x86/rc4_kernels.h"
#include "x86/sha_kernels.h"

namespace ek {

void fill_kernel_table(KernelTable &k, uint32_t f)
{
    if (!(f & EK_CPU_FLAG_SSE2))
        return;
    if (f & x86::aes)
        k.aes.set(&aes_aesni, "aesni");
#if defined(__x86_64__)
    k.rc4.set(rc4_x86_64, "x86_64");
#endif

    if (!(f & EK_CPU_FLAG_SSSE3))
        return;
    k.adler32.set(adler32_ssse3, "ssse3");
    k.base64_encode.set(base64_encode_ssse3, "ssse3");
    k.base64_decode.set(base64_decode_ssse3, "ssse3");

    if (!(f & EK_CPU_FLAG_SSE41))
        return;
    if (f & x86::pclmulqdq)
        k.crc.set(crc_pclmul, "pclmul");
    if (f & x86::sha) {
        k.sha1.set(sha1_transform_shani, "shani");
        k.sha256.set(sha256_transform_shani, "shani");
    }

    if (!(f & EK_CPU_FLAG_AVX))
        return;
    if (f & x86::pclmulqdq)
        k.crc.set(crc_pclmul_avx, "pclmul_avx");

    if (!(f & x86::avx2))
        return;
    k.adler32.set(adler32_avx2, "avx2");
    if ((f & x86::vpclmulqdq) && (f & x86::pclmulqdq))
        k.crc.set(crc_vpclmul_avx2, "vpclmul_avx2");
    k.base64_encode.set(base64_encode_avx2, "avx2");
    k.base64_decode.set(base64_decode_avx2, "avx2");

    // The VAES kernels finish with the 128-bit AES instructions.
    const bool vaes = (f & x86::vaes) && (f & x86::aes);
    if (vaes)
        k.aes.set(&aes_vaes, "vaes");

    constexpr uint32_t avx512 = x86::avx512f | x86::avx512bw | x86::avx512vl;
    if ((f & avx512) != avx512)
        return;
    k.adler32.set(adler32_avx512, "avx512");
    if ((f & x86::vpclmulqdq) && (f & x86::pclmulqdq))
        k.crc.set(crc_vpclmul_avx512, "vpclmul_avx512");
    if (vaes)
        k.aes.set(&aes_vaes_avx512, "vaes_avx512");
}

}  // namespace ek
