// The Base64 alphabet and the tables derived from it, shared by the portable
// coder in src/base64.cpp and the vector kernels.
#pragma once

#include <array>
#include <cstdint>

namespace ek::base64 {

inline constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The decoding table: the value of each alphabet character; special values
// have the top bit set, and the lowest bit separates the end of the text (NUL
// and "=") from an invalid character.
inline constexpr uint8_t end_marker = 0xFE;
inline constexpr uint8_t invalid_marker = 0xFF;

inline constexpr std::array<uint8_t, 256> decode_table = [] {
    std::array<uint8_t, 256> table{};
    for (auto &entry : table)
        entry = invalid_marker;
    for (int value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<uint8_t>(value);
    table[0] = end_marker;
    table['='] = end_marker;
    return table;
}();

// ---- for the vector decoders

// A byte c is an alphabet character exactly when by_low[c & 15] &
// by_high[c >> 4] is 0. Each high nibble is given the bit of its set of valid
// low nibbles (high nibbles with the same set share a bit), and by_low[lo]
// holds the bits of the sets that lo is not in.
struct NibbleClasses {
    std::array<uint8_t, 16> by_low{};
    std::array<uint8_t, 16> by_high{};
};

inline constexpr NibbleClasses nibble_classes = [] {
    NibbleClasses classes;
    std::array<uint16_t, 8> sets{};  // the valid low nibbles of each bit
    int used = 0;
    for (int high = 0; high < 16; ++high) {
        uint16_t valid = 0;
        for (int low = 0; low < 16; ++low)
            if (!(decode_table[static_cast<size_t>(high << 4 | low)] & 0x80))
                valid = static_cast<uint16_t>(valid | 1u << low);
        int bit = 0;
        while (bit < used && sets[static_cast<size_t>(bit)] != valid)
            ++bit;
        if (bit == used)
            sets[static_cast<size_t>(used++)] = valid;
        classes.by_high[static_cast<size_t>(high)] = static_cast<uint8_t>(1u << bit);
    }
    for (int low = 0; low < 16; ++low)
        for (int bit = 0; bit < used; ++bit)
            if (!(sets[static_cast<size_t>(bit)] >> low & 1))
                classes.by_low[static_cast<size_t>(low)] |= static_cast<uint8_t>(1u << bit);
    return classes;
}();

// What an alphabet character plus value_offsets[i] gives its value, where i
// is its high nibble, less one for "/": "+" and "/" share the high nibble 2,
// and no alphabet character has the high nibble 1.
inline constexpr std::array<int8_t, 16> value_offsets = [] {
    std::array<int8_t, 16> offsets{};
    for (int value = 0; value < 64; ++value) {
        const int c = static_cast<unsigned char>(alphabet[value]);
        offsets[static_cast<size_t>((c >> 4) - (c == '/'))] = static_cast<int8_t>(value - c);
    }
    return offsets;
}();

// ---- for the vector encoders

// The class of a 6-bit value: 13 for the letters "A"-"Z", 0 for "a"-"z",
// and value - 51 (1 to 12) for the rest, which a saturating subtraction and
// one comparison give. char_offsets[class] added to the value gives its
// character.
constexpr int value_class(int value)
{
    return value < 26 ? 13 : value < 52 ? 0 : value - 51;
}

inline constexpr std::array<int8_t, 16> char_offsets = [] {
    std::array<int8_t, 16> offsets{};
    for (int value = 0; value < 64; ++value)
        offsets[static_cast<size_t>(value_class(value))] = static_cast<int8_t>(alphabet[value] - value);
    return offsets;
}();

// Each value must meet the offset of its class.
static_assert([] {
    for (int value = 0; value < 64; ++value)
        if (value + char_offsets[static_cast<size_t>(value_class(value))] != alphabet[value])
            return false;
    return true;
}());

// Each alphabet character must meet the offset of its index, and no other
// byte pass the nibble test.
static_assert([] {
    for (int c = 0; c < 256; ++c) {
        const bool valid = !(nibble_classes.by_low[static_cast<size_t>(c & 15)] &
                             nibble_classes.by_high[static_cast<size_t>(c >> 4)]);
        if (valid != !(decode_table[static_cast<size_t>(c)] & 0x80))
            return false;
        const int offset = value_offsets[static_cast<size_t>((c >> 4) - (c == '/'))];
        if (valid && c + offset != decode_table[static_cast<size_t>(c)])
            return false;
    }
    return true;
}());

}  // namespace ek::base64
