// Loads and stores of multi-byte values at any alignment in a fixed byte
// order, for the checksums, hashes and ciphers and the pixel line code.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ek {

// Converts between integers and byte sequences of a fixed order, so callers get the same value or
// bytes on little- and big-endian processors. Loads copy the bytes into a local and then swap it
// if the processor's order differs from the one named; stores swap first and then copy out. Going
// through memcpy rather than a cast pointer is what permits any alignment and keeps clear of
// aliasing rules. No length is checked: the caller provides the full width of the value at p.
inline uint16_t load_le16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap16(v);
    return v;
}

inline uint16_t load_be16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    // Bytes 12 34 (hex) arrive as 0x3412 on a little-endian processor; the swap makes them 0x1234.
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap16(v);
    return v;
}

inline void store_le16(uint8_t *p, uint16_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

inline void store_be16(uint8_t *p, uint16_t v)
{
    // The swap changes only the by-value parameter, never the caller's variable.
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

inline uint32_t load_le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

// Reads all 8 bytes even if the caller masks some off, as copy_backref_fast() does for short
// distances.
inline uint64_t load_le64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline uint32_t load_be32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}

inline uint64_t load_be64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

inline void store_le32(uint8_t *p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline void store_le64(uint8_t *p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline void store_be32(uint8_t *p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// The most significant byte goes to p[0]: hash_pad() storing a bit length of 24 writes seven zero
// bytes, then 0x18.
inline void store_be64(uint8_t *p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

}  // namespace ek
