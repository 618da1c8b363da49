// The Adler-32 checksum.

#include "ekutil/adler32.h"

#include "internal/adler32_sums.h"
#include "internal/kernels.h"

namespace {

using ek::adler32::modulus;

// Reduction waits for as long as the sums cannot overflow: once per run of
// longest_run bytes. Every reduction is exact, so the result is the one of
// the definition whatever the run length.
uint32_t update(uint32_t adler, const uint8_t *buf, size_t len)
{
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    while (len > 0) {
        const size_t run = len < ek::adler32::longest_run ? len : ek::adler32::longest_run;
        ek::adler32::add_bytes(s1, s2, buf, run);
        buf += run;
        len -= run;
        s1 %= modulus;
        s2 %= modulus;
    }
    return (s2 << 16) | s1;
}

}  // namespace

extern "C" {

EK_API uint32_t ek_adler32_update(uint32_t adler, const uint8_t *buf, unsigned int len)
{
    // No bytes, no reduction: the value comes back as given.
    if (len == 0)
        return adler;
    if (len < ek::adler32_kernel_minimum)
        return update(adler, buf, len);
    if (const ek::KernelTable *kernels = ek::built_kernels()) [[likely]] {
        if (const ek::Adler32Kernel kernel = kernels->adler32.get())
            return kernel(adler, buf, len);
        return update(adler, buf, len);
    }
    if (const ek::Adler32Kernel kernel = ek::kernels().adler32.get())
        return kernel(adler, buf, len);
    return update(adler, buf, len);
}

}  // extern "C"
