// Base64 encoding and decoding into caller buffers.

#include "ekutil/base64.h"

#include <array>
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

constexpr bool is_special(uint8_t v)
{
    return v & 0x80;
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

    // Whole groups while they fit. A special value anywhere in the group sets
    // the top bit of the OR, so the text's end is never read past.
    while (room - stored >= 3) {
        const uint8_t a = lookup(in, i);
        if (is_special(a))
            break;
        const uint8_t b = lookup(in, i + 1);
        if (is_special(b))
            break;
        const uint8_t c = lookup(in, i + 2);
        if (is_special(c))
            break;
        const uint8_t d = lookup(in, i + 3);
        if (is_special(d))
            break;
        const uint32_t bits = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                              static_cast<uint32_t>(c) << 6 | d;
        out[stored] = static_cast<uint8_t>(bits >> 16);
        out[stored + 1] = static_cast<uint8_t>(bits >> 8);
        out[stored + 2] = static_cast<uint8_t>(bits);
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
        out[0] = alphabet[bits >> 18];
        out[1] = alphabet[(bits >> 12) & 63];
        out[2] = alphabet[(bits >> 6) & 63];
        out[3] = alphabet[bits & 63];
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
