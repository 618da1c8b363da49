// The component word's layout as the compiler lays it out, checked while
// compiling: this file is built with both bit-field conventions of x86
// compilers (-mms-bitfields and the default), and compiles for big-endian
// targets too. Each field alone at its largest value must give its bits of
// the word: plane 0-1, step_m1 2-4, offset_p1 5-7, shift 8-10, depth_m1 11-14.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ekutil/pixfmt.h"

static_assert(sizeof(EKComponentDescriptor) == 2 && alignof(EKComponentDescriptor) == 2);
static_assert(offsetof(EKPixFmtDescriptor, comp) == sizeof(void *) + 4);
static_assert(sizeof(EKPixFmtDescriptor) == (sizeof(void *) == 4 ? 16 : 24));

#if defined(__OPTIMIZE__)
// A call left after optimisation, that is a word that differs, fails the
// build.
[[gnu::error("a field of EKComponentDescriptor is not where the word has it")]] void component_word_mismatch();

namespace {

uint16_t word(const EKComponentDescriptor &c)
{
    uint16_t w;
    std::memcpy(&w, &c, sizeof(w));
    return w;
}

}  // namespace

void check_component_word_layout()
{
    EKComponentDescriptor c{};
    c.plane = 3;
    if (word(c) != 0x0003)
        component_word_mismatch();
    c = {};
    c.step_m1 = 7;
    if (word(c) != 0x001C)
        component_word_mismatch();
    c = {};
    c.offset_p1 = 7;
    if (word(c) != 0x00E0)
        component_word_mismatch();
    c = {};
    c.shift = 7;
    if (word(c) != 0x0700)
        component_word_mismatch();
    c = {};
    c.depth_m1 = 15;
    if (word(c) != 0x7800)
        component_word_mismatch();
}
#endif
