// What the operating system says about the processor's optional features,
// where the processor gives programs no way to ask it directly (ARM).
// Implemented in src/platform/<system>/cpu.cpp.
#pragma once

#include <cstdint>

namespace ek::platform {

// The kernel's hardware-capability word (AT_HWCAP of the auxiliary vector
// on Linux), whose bits the architecture defines; 0 where the system gives
// none.
uint64_t hardware_capabilities();

}  // namespace ek::platform
