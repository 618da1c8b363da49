// ARM Base64 kernels beside the portable coder in src/base64.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// Advanced SIMD: 48 bytes to 64 characters, then 24 to 32; a
// Base64EncodeKernel.
size_t base64_encode_neon(char *out, const uint8_t *in, size_t length);
// Advanced SIMD: 64 characters to 48 bytes, then 32 to 24; a
// Base64DecodeKernel.
size_t base64_decode_neon(uint8_t *out, size_t room, const char *in, size_t length);

}  // namespace ek
