// The 64-bit ARM kernel ladder: one rung per optional extension, each set
// only where the feature word has it (the extensions are independent of
// one another). A new kernel is one line at its rung.

#include "internal/kernels.h"

#include "arm/cpu_features.h"
#include "arm/crc_kernels.h"

namespace ek {

void fill_kernel_table(KernelTable &k, uint32_t f)
{
    if (f & arm::crc32)
        k.crc32_le.set(crc32_le_armv8, "crc32");

    // PMULL folding, NEON Adler-32 and Base64, AES and SHA as they arrive.
}

}  // namespace ek
