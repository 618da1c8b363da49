// SHA-1 and SHA-256 compression with the ARMv8 SHA instructions. Message
// vectors hold four schedule words each and are recycled in a ring of
// four: the vector a group of four rounds has just used becomes, by the
// schedule instructions, the one four groups on. The chaining words stay
// in registers from the first block to the last. (GCC declares the SHA
// instructions with the AES ones, hence the target; those are not used
// here.)

#include "arm/sha_kernels.h"

#include <arm_neon.h>

#include <utility>

#include "internal/kernels.h"

#define EK_SHA_TARGET __attribute__((target("+crypto")))

namespace ek {

namespace {

// Four big-endian words.
EK_SHA_TARGET inline uint32x4_t load_words(const uint8_t *p)
{
    return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p)));
}

// ---------------------------------------------------------------- SHA-1

struct Sha1Registers {
    uint32x4_t abcd, message[4];
    uint32_t e;
    const uint32_t *k;
};

// Rounds 4G to 4G + 3. The next group's E is A of this one rotated, which
// SHA1H gives before the rounds change A.
template <int G>
EK_SHA_TARGET inline void sha1_group(Sha1Registers &r)
{
    uint32x4_t *m = r.message;
    const uint32x4_t words = vaddq_u32(m[G & 3], vdupq_n_u32(r.k[G / 5]));
    const uint32_t next_e = vsha1h_u32(vgetq_lane_u32(r.abcd, 0));
    if constexpr (G < 5)
        r.abcd = vsha1cq_u32(r.abcd, r.e, words);
    else if constexpr (G >= 10 && G < 15)
        r.abcd = vsha1mq_u32(r.abcd, r.e, words);
    else
        r.abcd = vsha1pq_u32(r.abcd, r.e, words);
    r.e = next_e;
    if constexpr (G < 16)
        m[G & 3] = vsha1su1q_u32(vsha1su0q_u32(m[G & 3], m[(G + 1) & 3], m[(G + 2) & 3]), m[(G + 3) & 3]);
}

template <int... G>
EK_SHA_TARGET inline void sha1_groups(Sha1Registers &r, std::integer_sequence<int, G...>)
{
    (sha1_group<G>(r), ...);
}

// ---------------------------------------------------------------- SHA-256

struct Sha256Registers {
    uint32x4_t abcd, efgh, message[4];
    const uint32_t *k;
};

// Rounds 4G to 4G + 3: SHA256H gives the new A to D and SHA256H2, from
// the old A to D, the new E to H.
template <int G>
EK_SHA_TARGET inline void sha256_group(Sha256Registers &r)
{
    uint32x4_t *m = r.message;
    const uint32x4_t words = vaddq_u32(m[G & 3], vld1q_u32(r.k + 4 * G));
    if constexpr (G < 12)
        m[G & 3] = vsha256su1q_u32(vsha256su0q_u32(m[G & 3], m[(G + 1) & 3]), m[(G + 2) & 3], m[(G + 3) & 3]);
    const uint32x4_t abcd = r.abcd;
    r.abcd = vsha256hq_u32(abcd, r.efgh, words);
    r.efgh = vsha256h2q_u32(r.efgh, abcd, words);
}

template <int... G>
EK_SHA_TARGET inline void sha256_groups(Sha256Registers &r, std::integer_sequence<int, G...>)
{
    (sha256_group<G>(r), ...);
}

}  // namespace

EK_SHA_TARGET void sha1_transform_armv8(uint32_t *state, const uint8_t *blocks, size_t count)
{
    uint32x4_t abcd = vld1q_u32(state);
    uint32_t e = state[4];
    const uint32_t *k = sha1_round_constants();
    for (; count > 0; --count, blocks += 64) {
        Sha1Registers r;
        r.abcd = abcd;
        r.e = e;
        r.k = k;
        for (int i = 0; i < 4; ++i)
            r.message[i] = load_words(blocks + 16 * i);
        sha1_groups(r, std::make_integer_sequence<int, 20>());
        abcd = vaddq_u32(abcd, r.abcd);
        e += r.e;
    }
    vst1q_u32(state, abcd);
    state[4] = e;
}

EK_SHA_TARGET void sha256_transform_armv8(uint32_t *state, const uint8_t *blocks, size_t count)
{
    uint32x4_t abcd = vld1q_u32(state), efgh = vld1q_u32(state + 4);
    const uint32_t *k = sha256_round_constants();
    for (; count > 0; --count, blocks += 64) {
        Sha256Registers r;
        r.abcd = abcd;
        r.efgh = efgh;
        r.k = k;
        for (int i = 0; i < 4; ++i)
            r.message[i] = load_words(blocks + 16 * i);
        sha256_groups(r, std::make_integer_sequence<int, 16>());
        abcd = vaddq_u32(abcd, r.abcd);
        efgh = vaddq_u32(efgh, r.efgh);
    }
    vst1q_u32(state, abcd);
    vst1q_u32(state + 4, efgh);
}

}  // namespace ek
