// LZO1X decompression that stays inside the caller's buffers.
//
// Every byte read is checked against the end of the input and every copy is
// clamped to the room left, so neither buffer needs slack. Length bytes that
// run out count as 1 and raise EK_LZO_INPUT_DEPLETED; any other instruction
// byte that lies past the end also raises it and ends decoding at once, since
// nothing sound can be decoded from bytes that are not there. A stream cut
// anywhere before the end of its end-of-stream marker is therefore never
// reported as complete.
//
// Two paths decode the same instructions. The fast one runs while both
// buffers have a margin left that no instruction it takes can cross, and so
// needs no bounds check on its reads and copies; a distance reaching before
// the output is the only problem it can meet. The careful one checks and
// clamps everything and takes the rest: the ends of the buffers, runs and
// matches too long for the margins, overlong length fields and the
// end-of-stream marker.

#include "ekutil/lzo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/backref_copy.h"

namespace {

// A run of zero length bytes adds 255 per byte; beyond this many the length
// would leave the int range once its base and the instruction's minimum are
// added.
constexpr size_t max_zero_length_bytes = (INT32_MAX - 255 - 31 - 3) / 255;

// The margins of the fast path, checked before each instruction. Input: the
// operand bytes, a literal run of up to 18 bytes copied as 32, the literals
// after a match copied as 4, and the next instruction byte. Output: a match
// of up to 33 bytes (ek::backref_fast_reach(33) = 48 bytes written) or a
// literal run of up to 18 bytes followed by a 3-byte match (18 + 24), then
// the literals after the match copied as 4. Runs and matches whose length
// extra bytes give are checked against the margins one by one.
constexpr ptrdiff_t fast_input_margin = 32;
constexpr ptrdiff_t fast_output_margin = 64;
static_assert(ek::backref_fast_reach(ek::backref_short) + 4 <= fast_output_margin);
static_assert(18 + ek::backref_fast_reach(3) + 4 <= fast_output_margin);

inline void copy4(uint8_t *dst, const uint8_t *src)
{
    uint32_t v;
    std::memcpy(&v, src, 4);
    std::memcpy(dst, &v, 4);
}

// How the fast loop decodes a match instruction x >= 16: the mask of its
// length field, its length when that field is not zero (0 when extra bytes
// give it), and its distance, distance_base + ((operand & operand_mask) << 3
// >> operand_shift), where the operand is the one or two bytes that follow
// (after any length bytes) read as one little-endian value. A distance equal
// to end_marker_distance is the end-of-stream marker.
struct MatchCode {
    uint16_t distance_base;
    uint16_t operand_mask;
    uint16_t end_marker_distance;
    uint8_t length_mask;
    uint8_t length;
    uint8_t operand_shift;
};

constexpr std::array<MatchCode, 256> match_codes = [] {
    std::array<MatchCode, 256> codes{};
    for (unsigned x = 16; x < 256; ++x) {
        MatchCode &c = codes[x];
        if (x >= 64) {
            // distance ((x >> 2) & 7) + (b1 << 3) + 1
            c = {static_cast<uint16_t>(((x >> 2) & 7) + 1), 0xFF, 0, 0, static_cast<uint8_t>((x >> 5) + 1), 0};
        } else if (x >= 32) {
            // distance (b1 >> 2) + (b2 << 6) + 1
            c = {1, 0xFFFF, 0, 31, static_cast<uint8_t>((x & 31) ? (x & 31) + 2 : 0), 5};
        } else {
            // distance 16384 + ((x & 8) << 11) + (b1 >> 2) + (b2 << 6)
            c = {static_cast<uint16_t>(16384 + ((x & 8) << 11)), 0xFFFF, static_cast<uint16_t>((x & 8) ? 0 : 16384), 7,
                 static_cast<uint8_t>((x & 7) ? (x & 7) + 2 : 0), 5};
        }
    }
    return codes;
}();

// A length field given by extra bytes, read by the fast loop: null when the
// zero bytes reach the input margin or exceed the bound (the careful path
// then reads the field again and reports it).
struct ExtraLength {
    const uint8_t *end;  // after the field
    size_t length;       // mask + 255 per zero byte + the last byte
};

inline ExtraLength read_extra_length(const uint8_t *p, const uint8_t *in_end, unsigned mask)
{
    const uint8_t *const start = p;
    while (*p == 0) {
        ++p;
        if (in_end - p < fast_input_margin)
            return {nullptr, 0};
    }
    const size_t zeros = static_cast<size_t>(p - start);
    if (zeros > max_zero_length_bytes)
        return {nullptr, 0};
    return {p + 1, zeros * 255 + mask + *p};
}

// Exactly n <= 16 bytes that do not overlap their source: two units that
// overlap each other where n allows, so that the last instructions of a
// stream, which have no room for whole units, take no loop and call no
// library routine.
inline void copy_short_exact(uint8_t *dst, const uint8_t *src, size_t n)
{
    if (n >= 8) {
        ek::copy8(dst, src);
        ek::copy8(dst + n - 8, src + n - 8);
    } else if (n >= 4) {
        copy4(dst, src);
        copy4(dst + n - 4, src + n - 4);
    } else {
        for (size_t k = 0; k < n; ++k)
            dst[k] = src[k];
    }
}

// Copies n bytes that do not overlap: in 16-byte units where both buffers
// have room for them, exactly otherwise.
inline void copy_literals(uint8_t *dst, const uint8_t *src, size_t n, size_t room)
{
    if (n <= 64 && room >= (n + 15) / 16 * 16) {
        for (size_t k = 0; k < n; k += 16)
            ek::copy16(dst + k, src + k);
    } else if (n <= 16) {
        copy_short_exact(dst, src, n);
    } else {
        std::memcpy(dst, src, n);
    }
}

struct Result {
    int flags;
    size_t input_left;
    size_t output_left;
};

// For the helpers of decode(): inlined into its loop, they leave the
// positions in registers (a position whose address escapes would be reloaded
// after every store through the output).
#define EK_LZO_INLINE __attribute__((always_inline))

// with_fast_path: false for buffers too small for the margins to ever hold,
// which then pay for nothing the fast path needs.
template <bool with_fast_path>
Result decode(uint8_t *const out, const size_t out_size, const uint8_t *const in, const size_t in_size)
{
    const uint8_t *ip = in;
    const uint8_t *const in_end = in + in_size;
    uint8_t *op = out;
    uint8_t *const out_end = out + out_size;
    int flags = 0;

    // The careful path: every byte read is checked against the end of the
    // input and every copy clamped to the room left.

    // Reads an instruction byte; false (input depleted) when there is none.
    auto next = [&](unsigned &byte) EK_LZO_INLINE {
        if (ip == in_end) {
            flags |= EK_LZO_INPUT_DEPLETED;
            return false;
        }
        byte = *ip++;
        return true;
    };

    // The length field of instruction x under mask; false when it is too long.
    auto length = [&](unsigned x, unsigned mask, size_t &len) EK_LZO_INLINE {
        len = x & mask;
        if (len)
            return true;
        const uint8_t *start = ip;
        while (ip != in_end && *ip == 0) {
            if (static_cast<size_t>(ip - start) == max_zero_length_bytes) {
                flags |= EK_LZO_ERROR;
                return false;
            }
            ++ip;
        }
        const size_t zeros = static_cast<size_t>(ip - start);
        unsigned last = 1;
        if (ip == in_end)
            flags |= EK_LZO_INPUT_DEPLETED;
        else
            last = *ip++;
        len = zeros * 255 + mask + last;
        return true;
    };

    auto literal = [&](size_t n) EK_LZO_INLINE {
        const size_t in_left = static_cast<size_t>(in_end - ip);
        const size_t out_left = static_cast<size_t>(out_end - op);
        if (n > in_left) {
            n = in_left;
            flags |= EK_LZO_INPUT_DEPLETED;
        }
        if (n > out_left) {
            n = out_left;
            flags |= EK_LZO_OUTPUT_FULL;
        }
        copy_literals(op, ip, n, in_left < out_left ? in_left : out_left);
        ip += n;
        op += n;
    };

    auto match = [&](size_t distance, size_t n) EK_LZO_INLINE {
        if (distance > static_cast<size_t>(op - out)) {
            flags |= EK_LZO_INVALID_BACKREF;
            return;
        }
        const size_t out_left = static_cast<size_t>(out_end - op);
        if (n > out_left) {
            n = out_left;
            flags |= EK_LZO_OUTPUT_FULL;
        }
        if (out_left >= ek::backref_fast_reach(n)) {
            ek::copy_backref_fast(op, distance, n);
        } else if (n <= 16 && distance >= n) {
            copy_short_exact(op, op - distance, n);
        } else {
            ek::copy_backref_exact(op, distance, n);
        }
        op += n;
    };

    // One instruction x on the careful path, state being the number of
    // literals copied after the last match (0 to 3). False when decoding
    // ends: at the end-of-stream marker or when an instruction byte is
    // missing.
    auto careful = [&](unsigned &x, unsigned &state) EK_LZO_INLINE {
        size_t len, distance;
        unsigned b1 = 0, b2 = 0;
        if (x >= 64) {
            len = (x >> 5) + 1;
            if (!next(b1))
                return false;
            distance = ((x >> 2) & 7) + (b1 << 3) + 1;
        } else if (x >= 32) {
            if (!length(x, 31, len) || !next(b1) || !next(b2))
                return false;
            len += 2;
            distance = (b1 >> 2) + (b2 << 6) + 1;
            x = b1;
        } else if (x >= 16) {
            if (!length(x, 7, len) || !next(b1) || !next(b2))
                return false;
            distance = 16384 + ((x & 8) << 11) + (b1 >> 2) + (b2 << 6);
            x = b1;
            if (distance == 16384) {
                // The end-of-stream marker.
                if (len != 1)
                    flags |= EK_LZO_ERROR;
                return false;
            }
            len += 2;
        } else if (state == 0) {
            if (!length(x, 15, len))
                return false;
            literal(len + 3);
            if (!next(x))
                return false;
            if (x > 15)
                return true;
            if (!next(b1))
                return false;
            len = 3;
            distance = 2049 + (x >> 2) + (b1 << 2);
        } else {
            if (!next(b1))
                return false;
            len = 2;
            distance = (x >> 2) + (b1 << 2) + 1;
        }
        match(distance, len);
        state = x & 3;
        literal(state);
        return next(x);
    };

    // The same instruction where the margins hold, without a bounds check.
    // False, with nothing consumed, for the instructions that are the
    // careful path's.
    auto fast = [&](unsigned &x, unsigned &state) EK_LZO_INLINE {
        size_t len, distance;
        if (x >= 16) {
            const MatchCode &code = match_codes[x];
            const uint8_t *operand_at = ip;
            len = code.length;
            if (!len) {
                const ExtraLength extra = read_extra_length(ip, in_end, code.length_mask);
                if (!extra.end)
                    return false;
                len = extra.length + 2;
                if (out_end - op - fast_output_margin < static_cast<ptrdiff_t>(len))
                    return false;
                operand_at = extra.end;
            }
            const unsigned operand = operand_at[0] | unsigned{operand_at[1]} << 8;
            distance = code.distance_base + (((operand & code.operand_mask) << 3) >> code.operand_shift);
            if (distance == code.end_marker_distance)
                return false;
            // Where the next instruction starts depends only on the operand's
            // size and on the state bits, taken from x or from the operand's
            // first byte: selected without a branch, it never waits for a
            // mispredicted one.
            const unsigned two_bytes = x < 64;
            const unsigned select = 0u - two_bytes;
            x = (x & ~select) | (operand & 0xFF & select);
            ip = operand_at + 1 + two_bytes;
        } else if (state == 0) {
            const uint8_t *literals = ip;
            len = x & 15;
            if (len) {
                len += 3;
                std::memcpy(op, literals, 32);
            } else {
                const ExtraLength extra = read_extra_length(ip, in_end, 15);
                if (!extra.end)
                    return false;
                len = extra.length + 3;
                literals = extra.end;
                if (in_end - literals - fast_input_margin < static_cast<ptrdiff_t>(len) ||
                    out_end - op - fast_output_margin < static_cast<ptrdiff_t>(len))
                    return false;
                std::memcpy(op, literals, len);
            }
            op += len;
            ip = literals + len;
            x = *ip++;
            if (x > 15)
                return true;
            // Right after a literal run, a code below 16 is a three-byte match
            // just beyond the 2048 bytes that the x >= 64 form reaches.
            len = 3;
            distance = 2049 + (x >> 2) + (size_t{ip[0]} << 2);
            ip += 1;
        } else {
            len = 2;
            distance = (x >> 2) + (size_t{ip[0]} << 2) + 1;
            ip += 1;
        }
        state = x & 3;
        if (distance <= static_cast<size_t>(op - out)) {
            ek::copy_backref_fast(op, distance, len);
            op += len;
        } else {
            flags |= EK_LZO_INVALID_BACKREF;
        }
        copy4(op, ip);
        op += state;
        ip += state;
        x = *ip++;
        return true;
    };

    unsigned x = *ip++;  // the caller guarantees at least one byte
    if (x > 17) {
        literal(x - 17);
        if (!next(x))
            return {flags, static_cast<size_t>(in_end - ip), static_cast<size_t>(out_end - op)};
        if (x < 16)
            flags |= EK_LZO_ERROR;
    }
    // state: literals copied after the last match (0 to 3).
    unsigned state = 0;
    // The margins hold while ip < fast_in_end and op < fast_out_end.
    const uint8_t *const fast_in_end = in_size > fast_input_margin ? in_end - fast_input_margin : in;
    uint8_t *const fast_out_end = out_size > fast_output_margin ? out_end - fast_output_margin : out;
    while (!flags) {
        if (with_fast_path && (ip < fast_in_end) & (op < fast_out_end) && fast(x, state))
            continue;
        if (!careful(x, state))
            break;
    }
    return {flags, static_cast<size_t>(in_end - ip), static_cast<size_t>(out_end - op)};
}

#undef EK_LZO_INLINE

}  // namespace

extern "C" {

EK_API int ek_lzo1x_decode(void *out, int *outlen, const void *in, int *inlen)
{
    if (!outlen || !inlen)
        return EK_LZO_ERROR;
    if ((!out && *outlen > 0) || (!in && *inlen > 0))
        return EK_LZO_ERROR;  // counts untouched, as for the early returns below
    if (*outlen <= 0)
        return EK_LZO_OUTPUT_FULL | (*inlen <= 0 ? EK_LZO_INPUT_DEPLETED : 0);
    if (*inlen <= 0)
        return EK_LZO_INPUT_DEPLETED;
    const size_t out_size = static_cast<size_t>(*outlen), in_size = static_cast<size_t>(*inlen);
    auto *const dst = static_cast<uint8_t *>(out);
    const auto *const src = static_cast<const uint8_t *>(in);
    const Result r = in_size > fast_input_margin && out_size > fast_output_margin
                         ? decode<true>(dst, out_size, src, in_size)
                         : decode<false>(dst, out_size, src, in_size);
    *inlen = static_cast<int>(r.input_left);
    *outlen = static_cast<int>(r.output_left);
    return r.flags;
}

EK_API void ek_memcpy_backptr(uint8_t *dst, int back, int cnt)
{
    if (back < 1 || cnt < 1)
        return;
    ek::copy_backref_exact(dst, static_cast<size_t>(back), static_cast<size_t>(cnt));
}

}  // extern "C"
