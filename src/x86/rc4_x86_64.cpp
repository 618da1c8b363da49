// RC4 on x86-64: eight steps at a time, written out in instructions.
//
// The compiled form of the portable steps spends about thirteen
// instructions a byte, most of them addresses and zero extensions. Here
// the indices live in the low bytes of registers whose other bits stay
// zero, so an 8-bit addition is the reduction modulo 256 and the register
// indexes the permutation at once; S[i] and its store sit at constant
// offsets from one base. That leaves nine instructions a step.

#include "x86/rc4_kernels.h"

#if defined(__x86_64__)

#include "internal/rc4_step.h"

namespace ek {

namespace {

// The instructions of step k for elements of size 1 or 4 bytes (width: the
// operand modifier of a register holding one): load S[i], advance j, load
// S[j], swap, load S[S[i] + S[j]] and put it in byte k of the key.
#define EK_RC4_STEP(k, load, store, size, width, shift)           \
    load " " #k "*" #size "(%[at]), %k[a]\n\t"                    \
    "addb %b[a], %b[j]\n\t"                                       \
    load " (%[s],%[j]," #size "), %k[b]\n\t"                      \
    store " %" width "[b], " #k "*" #size "(%[at])\n\t"           \
    store " %" width "[a], (%[s],%[j]," #size ")\n\t"             \
    "addb %b[b], %b[a]\n\t"                                       \
    "movzbl (%[s],%[a]," #size "), %k[t]\n\t"                     \
    shift "orq %[t], %[key]\n\t"
#define EK_RC4_EIGHT_STEPS(...)                                   \
    EK_RC4_STEP(0, __VA_ARGS__, "")                               \
    EK_RC4_STEP(1, __VA_ARGS__, "shlq $8, %[t]\n\t")              \
    EK_RC4_STEP(2, __VA_ARGS__, "shlq $16, %[t]\n\t")             \
    EK_RC4_STEP(3, __VA_ARGS__, "shlq $24, %[t]\n\t")             \
    EK_RC4_STEP(4, __VA_ARGS__, "shlq $32, %[t]\n\t")             \
    EK_RC4_STEP(5, __VA_ARGS__, "shlq $40, %[t]\n\t")             \
    EK_RC4_STEP(6, __VA_ARGS__, "shlq $48, %[t]\n\t")             \
    EK_RC4_STEP(7, __VA_ARGS__, "shlq $56, %[t]\n\t")

// rc4::CompiledSteps written out: eight steps from at = s + i (i <= 248),
// j as rc4::step takes it.
struct InstructionSteps {
    template <typename T>
    uint64_t operator()(T *s, T *at, unsigned &j_io) const
    {
        uint64_t a, b, t, key = 0, j = j_io;
        if constexpr (sizeof(T) == 1)
            asm(EK_RC4_EIGHT_STEPS("movzbl", "movb", 1, "b")
                : [a] "=&r"(a), [b] "=&r"(b), [t] "=&r"(t), [key] "+r"(key), [j] "+r"(j)
                : [s] "r"(s), [at] "r"(at)
                : "memory", "cc");
        else
            asm(EK_RC4_EIGHT_STEPS("movl", "movl", 4, "k")
                : [a] "=&r"(a), [b] "=&r"(b), [t] "=&r"(t), [key] "+r"(key), [j] "+r"(j)
                : [s] "r"(s), [at] "r"(at)
                : "memory", "cc");
        j_io = static_cast<unsigned>(j);
        return key;
    }
};

#undef EK_RC4_STEP
#undef EK_RC4_EIGHT_STEPS

}  // namespace

void rc4_x86_64(uint8_t *state, unsigned &i, unsigned &j, uint8_t *dst, const uint8_t *src, int count)
{
    rc4::crypt(state, i, j, dst, src, count, InstructionSteps{});
}

}  // namespace ek

#endif
