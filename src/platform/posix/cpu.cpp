// The hardware-capability word from the auxiliary vector the kernel passes
// to every process (Linux); other systems report no capabilities.

#include "platform/cpu.h"

#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace ek::platform {

uint64_t hardware_capabilities()
{
#if defined(__linux__)
    return ::getauxval(AT_HWCAP);
#else
    return 0;
#endif
}

}  // namespace ek::platform
