// The operating-system services behind the random seed. Implemented in
// src/platform/<system>/random_seed.cpp.
#pragma once

#include <cstdint>

namespace ek::platform {

// Reads exactly four bytes from the device at path into *value (host byte
// order). False when the device cannot be opened or yields fewer bytes.
bool read_random_device(const char *path, uint32_t *value);

// The processor's time-stamp counter; off x86 a 64-bit high-resolution
// monotonic clock in nanoseconds.
uint64_t cycle_counter();

}  // namespace ek::platform
