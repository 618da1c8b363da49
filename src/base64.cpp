// Base64 encoding and decoding into caller buffers.
//
// The decoder reads the text only up to its terminator. Long texts go
// through a bulk decoder (a vector kernel where the processor has one)
// window by window, each window the characters that the C library's bounded
// scan has found before the terminator; short texts, and the groups before
// and after the bulk, are read one character at a time, each only once the
// one before it is known not to end the text.

#include "ekutil/base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "internal/base64_tables.h"
#include "internal/kernels.h"

namespace {

using ek::base64::alphabet;
using ek::base64::decode_table;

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

// ---------------------------------------------------------------- decoding

// The characters handed to the bulk decoder at a time: the first window is
// short, and each one after it twice as long as the one before, up to a few
// kilobytes, so that the scan never runs far ahead of the decoding (a text
// that ends early, at "=" or at an invalid character, is not read on to its
// terminator) and the characters it finds are still in the cache when the
// decoder reads them.
constexpr size_t first_window = 256;
constexpr size_t longest_window = 4096;

// Whole groups read one character at a time before the first window: a text
// this short never pays for the scan. Nor does one decoded into less room
// than bulk_room, which the bulk decoder could barely use.
constexpr size_t leading_groups = 2;
constexpr size_t bulk_room = 24;

// Where decoding stands: characters read, bytes stored, and the capacity.
struct Position {
    size_t read;
    size_t stored;
    const size_t room;
};

// Decodes whole groups one character at a time, each read only when the one
// before it is known not to end the text, while at least 3 bytes of room
// remain, for at most max_groups groups. False when it stopped early, at a
// group holding a special value (left for the exact tail) or for want of
// room.
bool decode_groups_checked(uint8_t *out, const unsigned char *text, Position &at, size_t max_groups)
{
    for (size_t n = 0; n < max_groups; ++n) {
        if (at.room - at.stored < 3)
            return false;
        const unsigned char *t = text + at.read;
        const uint32_t a = group_tables[0][t[0]];
        if (a & group_special)
            return false;
        const uint32_t b = group_tables[1][t[1]];
        if (b & group_special)
            return false;
        const uint32_t c = group_tables[2][t[2]];
        if (c & group_special)
            return false;
        const uint32_t d = group_tables[3][t[3]];
        if (d & group_special)
            return false;
        const uint32_t bits = a | b | c | d;
        uint8_t *o = out + at.stored;
        if (at.room - at.stored >= 4) {
            // The fourth byte lies past the group: overwritten by the next
            // one, or past the returned count.
            const uint32_t bytes = big_endian32(bits << 8);
            std::memcpy(o, &bytes, 4);
        } else {
            o[0] = static_cast<uint8_t>(bits >> 16);
            o[1] = static_cast<uint8_t>(bits >> 8);
            o[2] = static_cast<uint8_t>(bits);
        }
        at.read += 4;
        at.stored += 3;
    }
    return true;
}

// The characters the portable bulk loop takes at a time.
constexpr size_t bulk_unit = 8;

// Decodes whole groups of the length characters at text, all known to come
// before the terminator, while the stores fit, stopping before a group that
// holds a special value. Returns the characters decoded.
size_t decode_bulk_portable(uint8_t *out, size_t room, const unsigned char *text, size_t length)
{
    auto group = [text](size_t at) {
        return group_tables[0][text[at]] | group_tables[1][text[at + 1]] | group_tables[2][text[at + 2]] |
               group_tables[3][text[at + 3]];
    };
    size_t i = 0, stored = 0;
    // Two groups (six bytes) per 8-byte store while there is room for it.
    while (room - stored >= 8 && length - i >= bulk_unit) {
        const uint32_t first = group(i), second = group(i + 4);
        if ((first | second) & group_special)
            break;
        const uint64_t bits = big_endian64((static_cast<uint64_t>(first) << 24 | second) << 16);
        std::memcpy(out + stored, &bits, 8);
        stored += 6;
        i += 8;
    }
    return i;
}

// The bulk decoder: the kernel where there is one, then the portable loop.
size_t decode_bulk(uint8_t *out, size_t room, const unsigned char *text, size_t length)
{
    size_t i = 0;
    // No kernel takes fewer than 16 characters.
    if (length >= 16) {
        if (const ek::Base64DecodeKernel kernel = ek::kernels().base64_decode.get())
            i = kernel(out, room, reinterpret_cast<const char *>(text), length);
    }
    return i + decode_bulk_portable(out + i / 4 * 3, room - i / 4 * 3, text + i, length - i);
}

int decode(uint8_t *out, const char *in, int out_size)
{
    const auto *text = reinterpret_cast<const unsigned char *>(in);
    Position at{0, 0, out_size > 0 ? static_cast<size_t>(out_size) : 0};

    const bool more = decode_groups_checked(out, text, at, leading_groups);
    if (more && at.room - at.stored >= bulk_room) {
        // Windows of characters known to be there, as long as they come
        // whole and the bulk decoder takes all of each but the last few (a
        // special value or the room stops it earlier).
        for (size_t window = first_window;; window = window < longest_window ? 2 * window : window) {
            const size_t length = strnlen(in + at.read, window);
            const size_t used = decode_bulk(out + at.stored, at.room - at.stored, text + at.read, length);
            at.read += used;
            at.stored += used / 4 * 3;
            if (length < window || length - used >= bulk_unit)
                break;
        }
    }
    if (more)
        decode_groups_checked(out, text, at, SIZE_MAX);

    // The exact tail: a partial group, or a group stored as far as room
    // remains; then the rest of the text is only checked.
    size_t i = at.read, stored = at.stored;
    const size_t room = at.room;
    uint32_t bits = 0;
    int count = 0;
    uint8_t v;
    while (!is_special(v = decode_table[text[i]])) {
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

// ---------------------------------------------------------------- encoding

// Encodes in_size bytes, in_size a multiple of 3, as whole groups.
[[gnu::always_inline]] inline void encode_groups(char *out, const uint8_t *in, size_t in_size)
{
    size_t i = 0;
    // Two groups per 8-byte load while 8 bytes are there to load.
    for (; in_size - i >= 8; i += 6, out += 8) {
        uint64_t v;
        std::memcpy(&v, in + i, 8);
        const uint64_t bits = big_endian64(v) >> 16;  // the six bytes, most significant first
        char chars[8];
        std::memcpy(chars, encode_pairs[bits >> 36].data(), 2);
        std::memcpy(chars + 2, encode_pairs[(bits >> 24) & 0xFFF].data(), 2);
        std::memcpy(chars + 4, encode_pairs[(bits >> 12) & 0xFFF].data(), 2);
        std::memcpy(chars + 6, encode_pairs[bits & 0xFFF].data(), 2);
        std::memcpy(out, chars, 8);
    }
    for (; i < in_size; i += 3, out += 4) {
        const uint32_t bits = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, encode_pairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, encode_pairs[bits & 0xFFF].data(), 2);
    }
}

// The one or two bytes after the whole groups: their bits padded with zeros
// to two or three characters, then "=" to a whole group; then the NUL.
inline void encode_tail(char *out, const uint8_t *in, size_t rest)
{
    if (rest == 1) {
        out[0] = alphabet[in[0] >> 2];
        out[1] = alphabet[(in[0] & 3) << 4];
        out[2] = '=';
        out[3] = '=';
        out += 4;
    } else if (rest == 2) {
        out[0] = alphabet[in[0] >> 2];
        out[1] = alphabet[(in[0] & 3) << 4 | in[1] >> 4];
        out[2] = alphabet[(in[1] & 15) << 2];
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
}

// Inputs long enough for a kernel. Out of line, so that short inputs do not
// pay for its registers. Returns out.
[[gnu::noinline]] char *encode_long(char *out, const uint8_t *in, size_t in_size)
{
    const size_t whole = in_size / 3 * 3;
    size_t done = 0;
    if (const ek::Base64EncodeKernel kernel = ek::kernels().base64_encode.get())
        done = kernel(out, in, whole);
    encode_groups(out + done / 3 * 4, in + done, whole - done);
    encode_tail(out + whole / 3 * 4, in + whole, in_size - whole);
    return out;
}

// Returns out.
char *encode(char *out, const uint8_t *in, size_t in_size)
{
    if (in_size >= 18)
        return encode_long(out, in, in_size);
    const size_t whole = in_size / 3 * 3;
    encode_groups(out, in, whole);
    encode_tail(out + whole / 3 * 4, in + whole, in_size - whole);
    return out;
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
    if (!out || (!in && n))
        return nullptr;
    return encode(out, in, n);
}

}  // extern "C"
