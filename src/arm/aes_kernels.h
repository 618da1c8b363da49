// ARM AES kernels beside the portable code in src/aes.cpp.
#pragma once

#include "internal/kernels.h"

namespace ek {

// The ARMv8 AES instructions: the key schedule, and the modes eight blocks
// in flight at a time.
extern const AesKernels aes_armv8;

}  // namespace ek
