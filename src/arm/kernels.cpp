// The 64-bit ARM kernel ladder: one rung per optional extension, each set
// only where the feature word has it (the extensions are independent of
// one another). A new kernel is one line at its rung.

#include "internal/kernels.h"

#include "arm/cpu_features.h"
#include "arm/crc_kernels.h"

namespace ek {

void fill_kernel_table(KernelTable &k, uint32_t f)
{
    (void)k;
    (void)f;
    // The CRC entry serves every table by carry-less folding: PMULL, with the
    // CRC32 instructions (crc32_le_armv8) for the reflected CRC-32; NEON
    // Adler-32 and Base64, AES and SHA as they arrive.
}

}  // namespace ek
