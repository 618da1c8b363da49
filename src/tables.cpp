// The shared lookup tables, each generated at compile time from its rule.

#include "ekutil/tables.h"

namespace ek {
namespace {

consteval uint32_t inverse_entry(unsigned i)
{
    if (i == 0)
        return 0;
    if (i == 1)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(((uint64_t{1} << 32) + i - 1) / i);
}

consteval uint8_t log2_entry(unsigned i)
{
    uint8_t log2 = 0;
    while (i > 1) {
        i >>= 1;
        ++log2;
    }
    return log2;
}

// The smallest s with s * s >= 256 * i, kept within a byte.
consteval uint8_t sqrt_entry(unsigned i)
{
    unsigned s = 0;
    while (s * s < 256 * i)
        ++s;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
}

consteval uint8_t reverse_entry(unsigned i)
{
    unsigned reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (i & (1u << bit))
            reversed |= 0x80u >> bit;
    return static_cast<uint8_t>(reversed);
}

}  // namespace
}  // namespace ek

// The exported objects must be plain C arrays, so their initialisers are
// spelled out index by index; every value still comes from its rule.
#define EK_TABLE_ROW(rule, base)                                                                   \
    rule(base + 0), rule(base + 1), rule(base + 2), rule(base + 3), rule(base + 4), rule(base + 5), \
        rule(base + 6), rule(base + 7), rule(base + 8), rule(base + 9), rule(base + 10),            \
        rule(base + 11), rule(base + 12), rule(base + 13), rule(base + 14), rule(base + 15)
#define EK_TABLE_256(rule)                                                                         \
    EK_TABLE_ROW(rule, 0), EK_TABLE_ROW(rule, 16), EK_TABLE_ROW(rule, 32), EK_TABLE_ROW(rule, 48),  \
        EK_TABLE_ROW(rule, 64), EK_TABLE_ROW(rule, 80), EK_TABLE_ROW(rule, 96),                     \
        EK_TABLE_ROW(rule, 112), EK_TABLE_ROW(rule, 128), EK_TABLE_ROW(rule, 144),                  \
        EK_TABLE_ROW(rule, 160), EK_TABLE_ROW(rule, 176), EK_TABLE_ROW(rule, 192),                  \
        EK_TABLE_ROW(rule, 208), EK_TABLE_ROW(rule, 224), EK_TABLE_ROW(rule, 240)

extern "C" {

EK_API extern const uint32_t ql_inverse[257] = {EK_TABLE_256(ek::inverse_entry), ek::inverse_entry(256)};
EK_API extern const uint8_t ql_log2_tab[256] = {EK_TABLE_256(ek::log2_entry)};
EK_API extern const uint8_t ql_sqrt_tab[256] = {EK_TABLE_256(ek::sqrt_entry)};
EK_API extern const uint8_t ek_reverse[256] = {EK_TABLE_256(ek::reverse_entry)};

}  // extern "C"

#undef EK_TABLE_256
#undef EK_TABLE_ROW
