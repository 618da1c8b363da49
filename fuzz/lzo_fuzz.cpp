// Decodes arbitrary streams from and into blocks of exactly their sizes:
// any access outside them is an error the sanitizer reports.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ekutil/lzo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the output size.
    const int out_size = 1 + (data[0] | data[1] << 8);
    const size_t in_size = size - 2;
    auto *in = static_cast<uint8_t *>(std::malloc(in_size ? in_size : 1));
    auto *out = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(out_size)));
    std::memcpy(in, data + 2, in_size);
    int inlen = static_cast<int>(in_size);
    int outlen = out_size;
    const int flags = ek_lzo1x_decode(out, &outlen, in, &inlen);
    if (in_size && (inlen < 0 || inlen > static_cast<int>(in_size) || outlen < 0 || outlen > out_size))
        std::abort();
    if (flags == 0 && inlen > static_cast<int>(in_size))
        std::abort();
    std::free(in);
    std::free(out);
    return 0;
}
