// The reflected CRC-32 with the ARMv8 CRC32 instructions, which compute
// exactly the polynomial 0xEDB88320 step on the running value (no
// inversions), eight bytes at a time.

#include <arm_acle.h>

#include "arm/crc_kernels.h"
#include "internal/byte_order.h"

namespace ek {

__attribute__((target("+crc"))) uint32_t crc32_le_armv8(uint32_t crc, const uint8_t *buffer, size_t length)
{
    // Four independent words would need combining by multiplication; one
    // dependent chain already runs at a word per cycle or two on current
    // cores, far ahead of the table loop.
    for (; length >= 8; buffer += 8, length -= 8)
        crc = __crc32d(crc, load_le64(buffer));
    for (; length; ++buffer, --length)
        crc = __crc32b(crc, *buffer);
    return crc;
}

}  // namespace ek
