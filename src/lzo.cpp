// LZO1X decompression that stays inside the caller's buffers.
//
// Every byte read is checked against the end of the input and every copy is
// clamped to the room left, so neither buffer needs slack. Length bytes that
// run out count as 1 and raise EK_LZO_INPUT_DEPLETED; any other instruction
// byte that lies past the end also raises it and ends decoding at once, since
// nothing sound can be decoded from bytes that are not there. A stream cut
// anywhere before the end of its end-of-stream marker is therefore never
// reported as complete.

#include "ekutil/lzo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/backref_copy.h"

namespace {

// A run of zero length bytes adds 255 per byte; beyond this many the length
// would leave the int range once its base and the instruction's minimum are
// added.
constexpr size_t max_zero_length_bytes = (INT32_MAX - 255 - 31 - 3) / 255;

class Decoder {
public:
    Decoder(uint8_t *out, size_t out_size, const uint8_t *in, size_t in_size)
        : ip_(in), in_end_(in + in_size), op_(out), out_start_(out), out_end_(out + out_size)
    {
    }

    int run();
    size_t input_left() const { return static_cast<size_t>(in_end_ - ip_); }
    size_t output_left() const { return static_cast<size_t>(out_end_ - op_); }

private:
    // Reads an instruction byte; false (input depleted) when there is none.
    bool next(unsigned &byte)
    {
        if (ip_ == in_end_) {
            flags_ |= EK_LZO_INPUT_DEPLETED;
            return false;
        }
        byte = *ip_++;
        return true;
    }

    // The length field of instruction x under mask; false when it is too long.
    bool length(unsigned x, unsigned mask, size_t &len)
    {
        len = x & mask;
        if (len)
            return true;
        const uint8_t *start = ip_;
        while (ip_ != in_end_ && *ip_ == 0) {
            if (static_cast<size_t>(ip_ - start) == max_zero_length_bytes) {
                flags_ |= EK_LZO_ERROR;
                return false;
            }
            ++ip_;
        }
        const size_t zeros = static_cast<size_t>(ip_ - start);
        unsigned last = 1;
        if (ip_ == in_end_)
            flags_ |= EK_LZO_INPUT_DEPLETED;
        else
            last = *ip_++;
        len = zeros * 255 + mask + last;
        return true;
    }

    void literal(size_t n)
    {
        const size_t in_left = input_left();
        const size_t out_left = output_left();
        if (n > in_left) {
            n = in_left;
            flags_ |= EK_LZO_INPUT_DEPLETED;
        }
        if (n > out_left) {
            n = out_left;
            flags_ |= EK_LZO_OUTPUT_FULL;
        }
        if (n <= 16 && in_left >= 16 && out_left >= 16)
            ek::copy16(op_, ip_);
        else if (n)
            std::memcpy(op_, ip_, n);
        ip_ += n;
        op_ += n;
    }

    void match(size_t distance, size_t n)
    {
        if (distance > static_cast<size_t>(op_ - out_start_)) {
            flags_ |= EK_LZO_INVALID_BACKREF;
            return;
        }
        const size_t out_left = output_left();
        if (n > out_left) {
            n = out_left;
            flags_ |= EK_LZO_OUTPUT_FULL;
        }
        if (out_left - n >= ek::backref_fast_slack)
            ek::copy_backref_fast(op_, distance, n);
        else
            ek::copy_backref_exact(op_, distance, n);
        op_ += n;
    }

    const uint8_t *ip_;
    const uint8_t *const in_end_;
    uint8_t *op_;
    uint8_t *const out_start_;
    uint8_t *const out_end_;
    int flags_ = 0;
};

int Decoder::run()
{
    unsigned x = 0;
    size_t len;
    unsigned b1 = 0, b2 = 0;
    next(x);  // the caller guarantees at least one byte
    if (x > 17) {
        literal(x - 17);
        if (!next(x))
            return flags_;
        if (x < 16)
            flags_ |= EK_LZO_ERROR;
    }
    // state: literals copied after the last match (0 to 3).
    unsigned state = 0;
    while (!flags_) {
        size_t distance;
        if (x >= 64) {
            len = (x >> 5) + 1;
            if (!next(b1))
                break;
            distance = ((x >> 2) & 7) + (b1 << 3) + 1;
        } else if (x >= 32) {
            if (!length(x, 31, len) || !next(b1) || !next(b2))
                break;
            len += 2;
            distance = (b1 >> 2) + (b2 << 6) + 1;
            x = b1;
        } else if (x >= 16) {
            if (!length(x, 7, len) || !next(b1) || !next(b2))
                break;
            distance = 16384 + ((x & 8) << 11) + (b1 >> 2) + (b2 << 6);
            x = b1;
            if (distance == 16384) {
                // The end-of-stream marker.
                if (len != 1)
                    flags_ |= EK_LZO_ERROR;
                break;
            }
            len += 2;
        } else if (state == 0) {
            if (!length(x, 15, len))
                break;
            literal(len + 3);
            if (!next(x))
                break;
            if (x > 15)
                continue;
            // Right after a literal run, a code below 16 is a three-byte match
            // just beyond the 2048 bytes that the x >= 64 form reaches.
            if (!next(b1))
                break;
            len = 3;
            distance = 2049 + (x >> 2) + (b1 << 2);
        } else {
            if (!next(b1))
                break;
            len = 2;
            distance = (x >> 2) + (b1 << 2) + 1;
        }
        match(distance, len);
        state = x & 3;
        literal(state);
        if (!next(x))
            break;
    }
    return flags_;
}

}  // namespace

extern "C" {

EK_API int ek_lzo1x_decode(void *out, int *outlen, const void *in, int *inlen)
{
    if (*outlen <= 0)
        return EK_LZO_OUTPUT_FULL | (*inlen <= 0 ? EK_LZO_INPUT_DEPLETED : 0);
    if (*inlen <= 0)
        return EK_LZO_INPUT_DEPLETED;
    Decoder decoder(static_cast<uint8_t *>(out), static_cast<size_t>(*outlen), static_cast<const uint8_t *>(in),
                    static_cast<size_t>(*inlen));
    const int flags = decoder.run();
    *inlen = static_cast<int>(decoder.input_left());
    *outlen = static_cast<int>(decoder.output_left());
    return flags;
}

EK_API void ek_memcpy_backptr(uint8_t *dst, int back, int cnt)
{
    if (back < 1 || cnt < 1)
        return;
    ek::copy_backref_exact(dst, static_cast<size_t>(back), static_cast<size_t>(cnt));
}

}  // extern "C"
