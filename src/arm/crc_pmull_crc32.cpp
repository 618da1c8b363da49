// The PMULL folding kernel with the CRC32 instructions, which divide by two
// fixed polynomials: the reflected CRC-32 (CRC32B/H/W/X) and CRC-32C
// (CRC32CB/H/W/X), with no inversions, as the table loop runs them. Those two
// tables take the instructions for inputs below 64 bytes: a chain of 8-byte
// steps, 2 to 3 cycles each, is done before folding has paid its fixed cost
// (the constants, the last products and additions, the move of the result
// to general registers, about the time of eight steps). Longer inputs are
// folded as for any table, and the last block and the bytes after it go
// through the instructions: two steps from zero give the block's 128 bits
// times x^32 modulo P, where the Barrett reduction takes three dependent
// products and the partial block a shuffle and a fold.

#include <arm_acle.h>

#include "arm/crc_kernels.h"
#include "internal/byte_order.h"

#define EK_CRC_TARGET __attribute__((target("+crypto+crc")))
#include "arm/crc_pmull.h"

namespace ek {

namespace {

// One of the two polynomials, by its steps of 8, 4, 2 and 1 bytes, and the
// constant that tells its tables' folding constants.
template <uint32_t Polynomial>
struct Instructions {
    static constexpr uint64_t folded_polynomial = crc_folding(true, Polynomial).polynomial[0];
    EK_CRC_TARGET static uint32_t step(uint32_t c, uint64_t v)
    {
        return Polynomial == 0xEDB88320 ? __crc32d(c, v) : __crc32cd(c, v);
    }
    EK_CRC_TARGET static uint32_t step(uint32_t c, uint32_t v)
    {
        return Polynomial == 0xEDB88320 ? __crc32w(c, v) : __crc32cw(c, v);
    }
    EK_CRC_TARGET static uint32_t step(uint32_t c, uint16_t v)
    {
        return Polynomial == 0xEDB88320 ? __crc32h(c, v) : __crc32ch(c, v);
    }
    EK_CRC_TARGET static uint32_t step(uint32_t c, uint8_t v)
    {
        return Polynomial == 0xEDB88320 ? __crc32b(c, v) : __crc32cb(c, v);
    }
};

using Crc32 = Instructions<0xEDB88320>;
using Crc32c = Instructions<0x82F63B78>;

// The running value after n bytes, one dependent step after another.
template <typename I>
EK_CRC_TARGET inline uint32_t crc_steps(uint32_t crc, const uint8_t *p, size_t n)
{
    for (; n >= 8; p += 8, n -= 8)
        crc = I::step(crc, load_le64(p));
    if (n & 4) {
        crc = I::step(crc, load_le32(p));
        p += 4;
    }
    if (n & 2) {
        crc = I::step(crc, load_le16(p));
        p += 2;
    }
    if (n & 1)
        crc = I::step(crc, *p);
    return crc;
}

// The end of a message by the instructions: the block x, bytes 0-7 of it
// the earlier terms, from a running value of zero, then the bytes after it.
template <typename I>
struct InstructionFinish {
    template <bool Reflected>
    EK_CRC_TARGET static uint32_t finish(const CrcFolding &, Block x, const uint8_t *end, size_t rest)
    {
        static_assert(Reflected, "the instructions divide by reflected polynomials");
        const uint64x2_t halves = vreinterpretq_u64_u8(x);
        const uint32_t crc = I::step(I::step(0u, vgetq_lane_u64(halves, 0)), vgetq_lane_u64(halves, 1));
        return crc_steps<I>(crc, end - rest, rest);
    }
};

constexpr size_t shortest_folded = 64;

template <typename I>
EK_CRC_TARGET inline uint32_t crc_by(const CrcFolding &folding, uint32_t crc, const uint8_t *p, size_t n)
{
    if (n < shortest_folded)
        return crc_steps<I>(crc, p, n);
    return crc_folded<true, InstructionFinish<I>>(folding, crc, p, n);
}

}  // namespace

EK_CRC_TARGET uint32_t crc_pmull_crc32(const CrcFolding &folding, uint32_t crc, const uint8_t *buffer, size_t length)
{
    if (folding.reflected) {
        if (folding.polynomial[0] == Crc32::folded_polynomial)
            return crc_by<Crc32>(folding, crc, buffer, length);
        if (folding.polynomial[0] == Crc32c::folded_polynomial)
            return crc_by<Crc32c>(folding, crc, buffer, length);
    }
    return crc_kernel<PmullFinish>(folding, crc, buffer, length);
}

}  // namespace ek
