// The 64-bit ARM kernel ladder. Every kernel here works on the Advanced SIMD
// registers, so nothing is set without them; above that one rung per
// optional extension, each set only where the feature word has it (the
// extensions are independent of one another). A new kernel is one line at
// its rung.

#include "internal/kernels.h"

#include "arm/adler32_kernels.h"
#include "arm/aes_kernels.h"
#include "arm/base64_kernels.h"
#include "arm/cpu_features.h"
#include "arm/crc_kernels.h"
#include "arm/sha_kernels.h"

namespace ek {

void fill_kernel_table(KernelTable &k, uint32_t f)
{
    if (!(f & arm::asimd))
        return;
    k.adler32.set(adler32_neon, "neon");
    k.base64_encode.set(base64_encode_neon, "neon");
    k.base64_decode.set(base64_decode_neon, "neon");
    if (f & arm::pmull) {
        if (f & arm::crc32)
            k.crc.set(crc_pmull_crc32, "pmull_crc32");
        else
            k.crc.set(crc_pmull, "pmull");
    }
    if (f & arm::aes)
        k.aes.set(&aes_armv8, "armv8_aes");
    if (f & arm::sha1)
        k.sha1.set(sha1_transform_armv8, "armv8_sha1");
    if (f & arm::sha2)
        k.sha256.set(sha256_transform_armv8, "armv8_sha2");
}

}  // namespace ek
