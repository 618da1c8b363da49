// The message buffering shared by the 64-byte-block hashes (MD5, SHA-1,
// SHA-224, SHA-256): a count of the bytes fed, a block of pending input at
// that count modulo 64, and a compression of whole blocks,
// compress(blocks, count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/byte_order.h"

namespace ek {

// Whole blocks of the input are compressed where they lie, all in one call;
// only a partial block at either end goes through the pending block. The
// result is the same as if every byte went through it. An empty input is
// never read (src may then be null).
template <typename Compress>
inline void hash_update(uint64_t &byte_count, uint8_t (&block)[64], const uint8_t *src, size_t len,
                        Compress &&compress)
{
    if (len == 0)
        return;
    const size_t used = byte_count & 63;
    byte_count += len;
    if (used) {
        const size_t n = len < 64 - used ? len : 64 - used;
        std::memcpy(block + used, src, n);
        src += n;
        len -= n;
        if (used + n < 64)
            return;
        compress(block, 1);
    }
    if (len >= 64) {
        compress(src, len / 64);
        src += len & ~size_t{63};
        len &= 63;
    }
    if (len)
        std::memcpy(block, src, len);
}

// The padding, written into the pending block in place: a 0x80 byte, zeros
// up to 56 bytes into a block (into a second block when fewer than 9 bytes
// are left), and the message length in bits, big- or little-endian. The
// byte count ends including the padding.
template <typename Compress>
inline void hash_pad(uint64_t &byte_count, uint8_t (&block)[64], bool big_endian_length, Compress &&compress)
{
    const uint64_t bit_length = byte_count * 8;
    size_t used = byte_count & 63;
    block[used++] = 0x80;
    if (used > 56) {
        std::memset(block + used, 0, 64 - used);
        compress(block, 1);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    if (big_endian_length)
        store_be64(block + 56, bit_length);
    else
        store_le64(block + 56, bit_length);
    compress(block, 1);
    byte_count += ((55 - byte_count) & 63) + 9;
}

}  // namespace ek
