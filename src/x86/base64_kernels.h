// x86 Base64 kernels beside the portable coder in src/base64.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ek {

// SSSE3: 12 bytes to 16 characters; a Base64EncodeKernel.
size_t base64_encode_ssse3(char *out, const uint8_t *in, size_t length);
// SSSE3: 16 characters to 12 bytes; a Base64DecodeKernel.
size_t base64_decode_ssse3(uint8_t *out, size_t room, const char *in, size_t length);

// AVX2: 24 bytes to 32 characters; a Base64EncodeKernel.
size_t base64_encode_avx2(char *out, const uint8_t *in, size_t length);
// AVX2: 32 characters to 24 bytes; a Base64DecodeKernel.
size_t base64_decode_avx2(uint8_t *out, size_t room, const char *in, size_t length);

}  // namespace ek
