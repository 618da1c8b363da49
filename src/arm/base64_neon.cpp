// Base64 with Advanced SIMD. The structure loads and stores of three and
// four registers take the groups apart and put them together: byte k of
// each group, or character k, in register k. Shifts move the 6-bit fields
// between them, and a four-register table lookup turns 64
// values into characters, or 64 characters at a time of the first half of
// the byte range into values (a second lookup, which keeps what the first
// found, takes the other 64). Each unit comes in two widths: 16 groups in
// full registers, 8 in their low halves for what is left.

#include "arm/base64_kernels.h"

#include <arm_neon.h>

#include "internal/base64_tables.h"

namespace ek {

namespace {

// What differs between full registers (Q) and their low halves (D): the
// structure loads and stores and the table lookups. Shifts and bitwise
// operations are the compiler's vector operators on either.
struct Q {
    using Vector = uint8x16_t;
    static constexpr size_t groups = 16;
    static uint8x16x3_t load3(const uint8_t *p) { return vld3q_u8(p); }
    static uint8x16x4_t load4(const uint8_t *p) { return vld4q_u8(p); }
    static void store3(uint8_t *p, const uint8x16x3_t &v) { vst3q_u8(p, v); }
    static void store4(uint8_t *p, const uint8x16x4_t &v) { vst4q_u8(p, v); }
    static Vector lookup(const uint8x16x4_t &table, Vector index) { return vqtbl4q_u8(table, index); }
    static Vector lookup_other(Vector found, const uint8x16x4_t &table, Vector index)
    {
        return vqtbx4q_u8(found, table, index);
    }
    static uint8_t max(Vector v) { return vmaxvq_u8(v); }
};

struct D {
    using Vector = uint8x8_t;
    static constexpr size_t groups = 8;
    static uint8x8x3_t load3(const uint8_t *p) { return vld3_u8(p); }
    static uint8x8x4_t load4(const uint8_t *p) { return vld4_u8(p); }
    static void store3(uint8_t *p, const uint8x8x3_t &v) { vst3_u8(p, v); }
    static void store4(uint8_t *p, const uint8x8x4_t &v) { vst4_u8(p, v); }
    static Vector lookup(const uint8x16x4_t &table, Vector index) { return vqtbl4_u8(table, index); }
    static Vector lookup_other(Vector found, const uint8x16x4_t &table, Vector index)
    {
        return vqtbx4_u8(found, table, index);
    }
    static uint8_t max(Vector v) { return vmaxv_u8(v); }
};

inline uint8x16x4_t load_table(const uint8_t *p)
{
    return {{vld1q_u8(p), vld1q_u8(p + 16), vld1q_u8(p + 32), vld1q_u8(p + 48)}};
}

// Encodes the 3 L::groups bytes at in into 4 L::groups characters at out.
template <typename L>
inline void encode_unit(char *out, const uint8_t *in, const uint8x16x4_t &alphabet)
{
    const auto bytes = L::load3(in);
    const typename L::Vector a = bytes.val[0], b = bytes.val[1], c = bytes.val[2];
    const typename L::Vector values[4] = {a >> 2, ((a << 4) | (b >> 4)) & 0x3F, ((b << 2) | (c >> 6)) & 0x3F,
                                          c & 0x3F};
    decltype(L::load4(nullptr)) chars;
    for (int k = 0; k < 4; ++k)
        chars.val[k] = L::lookup(alphabet, values[k]);
    L::store4(reinterpret_cast<uint8_t *>(out), chars);
}

// Decodes the 4 L::groups characters at in into 3 L::groups bytes at out;
// false, with nothing stored, when one of them is not an alphabet
// character. The table gives a value with its top bit set for every other
// byte below 128, and the byte itself has it from 128 up.
template <typename L>
inline bool decode_unit(uint8_t *out, const char *in, const uint8x16x4_t (&table)[2])
{
    const auto chars = L::load4(reinterpret_cast<const uint8_t *>(in));
    typename L::Vector values[4], special = {};
    for (int k = 0; k < 4; ++k) {
        const typename L::Vector c = chars.val[k];
        values[k] = L::lookup_other(L::lookup(table[0], c), table[1], c - 64);
        special |= values[k] | c;
    }
    if (L::max(special) & 0x80)
        return false;
    decltype(L::load3(nullptr)) bytes;
    bytes.val[0] = (values[0] << 2) | (values[1] >> 4);
    bytes.val[1] = (values[1] << 4) | (values[2] >> 2);
    bytes.val[2] = (values[2] << 6) | values[3];
    L::store3(out, bytes);
    return true;
}

}  // namespace

size_t base64_encode_neon(char *out, const uint8_t *in, size_t length)
{
    const uint8x16x4_t alphabet = load_table(reinterpret_cast<const uint8_t *>(base64::alphabet));
    size_t i = 0;
    // Each unit reads exactly the bytes it encodes.
    for (; length - i >= 3 * Q::groups; i += 3 * Q::groups, out += 4 * Q::groups)
        encode_unit<Q>(out, in + i, alphabet);
    for (; length - i >= 3 * D::groups; i += 3 * D::groups, out += 4 * D::groups)
        encode_unit<D>(out, in + i, alphabet);
    return i;
}

size_t base64_decode_neon(uint8_t *out, size_t room, const char *in, size_t length)
{
    const uint8x16x4_t table[2] = {load_table(base64::decode_table.data()),
                                   load_table(base64::decode_table.data() + 64)};
    size_t i = 0, stored = 0;
    // Each unit reads exactly its characters and stores exactly its bytes.
    for (; length - i >= 4 * Q::groups && room - stored >= 3 * Q::groups; i += 4 * Q::groups, stored += 3 * Q::groups)
        if (!decode_unit<Q>(out + stored, in + i, table))
            break;
    for (; length - i >= 4 * D::groups && room - stored >= 3 * D::groups; i += 4 * D::groups, stored += 3 * D::groups)
        if (!decode_unit<D>(out + stored, in + i, table))
            break;
    return i;
}

}  // namespace ek
