// Processors without kernels of their own: no feature detection, and the
// portable code in every entry of the kernel table.

#include "internal/kernels.h"

namespace ek {

int native_cpu_flags()
{
    return 0;
}

uint32_t kernel_features(int, bool)
{
    return 0;
}

void fill_kernel_table(KernelTable &, uint32_t) {}

}  // namespace ek
