// Base64 encoding and decoding into caller buffers.

#include "ekutil/base64.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Special values have the top bit set; the lowest bit separates them.
constexpr uint8_t end_marker = 0xFE;
constexpr uint8_t invalid_marker = 0xFF;

constexpr std::array<uint8_t, 256> decode_table = [] {
    std::array<uint8_t, 256> table{};
    for (auto &entry : table)
        entry = invalid_marker;
    for (int value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<uint8_t>(value);
    table[0] = end_marker;
    table['='] = end_marker;
    return table;
}();

// The two characters of every 12-bit value, so that three bytes encode with
// two lookups.
constexpr std::array<std::array<char, 2>, 4096> encode_pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (int v = 0; v < 4096; ++v)
        table[static_cast<size_t>(v)] = {alphabet[v >> 6], alphabet[v & 63]};
    return table;
}();

// The decoding table shifted into place for each of the four characters of a
// group, a special value anywhere setting bit 31: the OR of four lookups is
// the group's 24 bits, or has bit 31 set.
constexpr uint32_t group_special = 0x80000000u;
constexpr std::array<std::array<uint32_t, 256>, 4> group_tables = [] {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int position = 0; position < 4; ++position)
        for (int c = 0; c < 256; ++c) {
            const uint8_t v = decode_table[static_cast<size_t>(c)];
            tables[static_cast<size_t>(position)][static_cast<size_t>(c)] =
                (v & 0x80) ? group_special : static_cast<uint32_t>(v) << (18 - 6 * position);
        }
    return tables;
}();

constexpr bool is_special(uint8_t v)
{
    return v & 0x80;
}

// The value with its bytes in memory order most significant first.
uint64_t big_endian64(uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(v);
    return v;
}

uint32_t big_endian32(uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap32(v);
    return v;
}

uint8_t lookup(const char *in, size_t i)
{
    return decode_table[static_cast<unsigned char>(in[i])];
}

int decode(uint8_t *out, const char *in, int out_size)
{
    const size_t room = out_size > 0 ? static_cast<size_t>(out_size) : 0;
    size_t stored = 0;
    size_t i = 0;

    // Whole groups while the text holds four more characters and the output
    // room for a 4-byte store (the fourth byte is overwritten by the next
    // group or lies past the returned count).
    const size_t length = std::strlen(in);
    const auto *text = reinterpret_cast<const unsigned char *>(in);
    auto group = [text](size_t at) {
        return group_tables[0][text[at]] | group_tables[1][text[at + 1]] | group_tables[2][text[at + 2]] |
               group_tables[3][text[at + 3]];
    };
    // Two groups (six bytes) per 8-byte store while there is room for it.
    while (room - stored >= 8 && length - i >= 8) {
        const uint32_t first = group(i), second = group(i + 4);
        if ((first | second) & group_special)
            break;
        const uint64_t bits = big_endian64((static_cast<uint64_t>(first) << 24 | second) << 16);
        std::memcpy(out + stored, &bits, 8);
        stored += 6;
        i += 8;
    }
    while (room - stored >= 4 && length - i >= 4) {
        const uint32_t bits = group(i);
        if (bits & group_special)
            break;
        const uint32_t bytes = big_endian32(bits << 8);
        std::memcpy(out + stored, &bytes, 4);
        stored += 3;
        i += 4;
    }

    // The last group, possibly partial, stored as far as room remains; then
    // the rest of the text is only checked.
    uint32_t bits = 0;
    int count = 0;
    uint8_t v;
    while (!is_special(v = lookup(in, i))) {
        bits = bits << 6 | v;
        ++i;
        if (++count == 4) {
            for (int k = 0; k < 3 && stored < room; ++k)
                out[stored++] = static_cast<uint8_t>(bits >> (16 - 8 * k));
            bits = 0;
            count = 0;
        }
    }
    // Two values hold one byte (12 bits), three hold two (18 bits).
    if (count == 2 && stored < room) {
        out[stored++] = static_cast<uint8_t>(bits >> 4);
    } else if (count == 3) {
        if (stored < room)
            out[stored++] = static_cast<uint8_t>(bits >> 10);
        if (stored < room)
            out[stored++] = static_cast<uint8_t>(bits >> 2);
    }
    return (v & 1) ? -1 : static_cast<int>(stored);
}

void encode(char *out, const uint8_t *in, uint32_t in_size)
{
    uint32_t i = 0;
    while (in_size - i > 3) {
        const uint32_t bits = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, encode_pairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, encode_pairs[bits & 0xFFF].data(), 2);
        out += 4;
        i += 3;
    }
    const uint32_t tail = in_size - i;
    if (tail) {
        uint32_t bits = 0;
        for (uint32_t k = 0; k < tail; ++k)
            bits = bits << 8 | in[i + k];
        // k bytes give k + 1 characters, the last one padded with zero bits.
        int shift = static_cast<int>(tail) * 8 - 6;
        for (uint32_t k = 0; k <= tail; ++k, shift -= 6)
            *out++ = alphabet[(shift >= 0 ? bits >> shift : bits << -shift) & 63];
        for (uint32_t k = tail; k < 3; ++k)
            *out++ = '=';
    }
    *out = '\0';
}

}  // namespace

extern "C" {

EK_API int ek_base64_decode(uint8_t *out, const char *in, int out_size)
{
    if (!in || (!out && out_size > 0))
        return -1;
    return decode(out, in, out_size);
}

EK_API char *ek_base64_encode(char *out, int out_size, const uint8_t *in, int in_size)
{
    const uint32_t n = static_cast<uint32_t>(in_size);
    if (n > 0x3FFFFFFEu || static_cast<int64_t>((n + 2) / 3 * 4) >= out_size)
        return nullptr;
    encode(out, in, n);
    return out;
}

}  // extern "C"
