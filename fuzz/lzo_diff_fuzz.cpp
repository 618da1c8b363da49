// LZO1X decoding beside liblzo2's safe decoder on the same bytes: streams
// that liblzo2 compressed (both levels) must come back whole, and arbitrary
// bytes must give the same class of result and the same output.
//
// Input: a mode byte (raw bytes, or data to compress with lzo1x_1 or
// lzo1x_999), two bytes choosing the output size, then the bytes.

#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ekutil/lzo.h"
#include "fuzz_input.h"

namespace {

struct Decoded {
    int result;   // our flags, or liblzo2's code
    size_t used;  // input bytes consumed
    std::vector<uint8_t> out;
};

// Our decoder, from and into blocks of exactly the given sizes.
Decoded ours(const uint8_t *stream, size_t size, size_t capacity)
{
    auto *in = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    auto *out = static_cast<uint8_t *>(std::malloc(capacity ? capacity : 1));
    if (size)
        std::memcpy(in, stream, size);
    int inlen = static_cast<int>(size);
    int outlen = static_cast<int>(capacity);
    Decoded d;
    d.result = ek_lzo1x_decode(out, &outlen, in, &inlen);
    EK_FUZZ_CHECK(inlen >= 0 && static_cast<size_t>(inlen) <= size);
    EK_FUZZ_CHECK(outlen >= 0 && static_cast<size_t>(outlen) <= capacity);
    d.used = size - static_cast<size_t>(inlen);
    d.out.assign(out, out + (capacity - static_cast<size_t>(outlen)));
    std::free(in);
    std::free(out);
    return d;
}

Decoded peer(const uint8_t *stream, size_t size, size_t capacity)
{
    std::vector<uint8_t> out(capacity + 1);
    lzo_uint out_len = capacity;
    Decoded d;
    d.result = lzo1x_decompress_safe(stream, size, out.data(), &out_len, nullptr);
    d.used = 0;
    d.out.assign(out.begin(), out.begin() + static_cast<long>(out_len));
    return d;
}

std::vector<uint8_t> compress(const uint8_t *data, size_t size, bool best)
{
    std::vector<uint8_t> out(size + size / 16 + 64 + 3);
    std::vector<uint8_t> work(best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
    lzo_uint out_len = out.size();
    const int rc = best ? lzo1x_999_compress(data, size, out.data(), &out_len, work.data())
                        : lzo1x_1_compress(data, size, out.data(), &out_len, work.data());
    EK_FUZZ_CHECK(rc == LZO_E_OK);
    out.resize(out_len);
    return out;
}

bool is_prefix(const std::vector<uint8_t> &part, const std::vector<uint8_t> &whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A compressed stream decodes whole into room for it (or more) and to a
// prefix with OUTPUT_FULL into less.
void round_trip(const uint8_t *data, size_t size, bool best, size_t capacity)
{
    const std::vector<uint8_t> stream = compress(data, size, best);
    const std::vector<uint8_t> input(data, data + size);
    const Decoded d = ours(stream.data(), stream.size(), capacity);
    if (capacity >= size) {
        EK_FUZZ_CHECK(d.result == 0);
        EK_FUZZ_CHECK(d.used == stream.size());
        EK_FUZZ_CHECK(d.out == input);
    } else {
        EK_FUZZ_CHECK(d.result & EK_LZO_OUTPUT_FULL);
        EK_FUZZ_CHECK(d.out.size() == capacity);
        EK_FUZZ_CHECK(is_prefix(d.out, input));
    }
}

// Arbitrary bytes: liblzo2 stops at the first problem it meets, we finish
// the instruction and report every flag it raised, so each of its error codes
// must be among our flags, and the bytes it wrote are a prefix of ours. A
// copy that wants more than both the input and the output hold is clamped to
// the input first (and so may not reach the end of the output), where
// liblzo2 tests the output first: running out of either is one class.
void raw(const uint8_t *stream, size_t size, size_t capacity)
{
    const Decoded d = ours(stream, size, capacity);
    const Decoded p = peer(stream, size, capacity);
    constexpr int ran_out = EK_LZO_INPUT_DEPLETED | EK_LZO_OUTPUT_FULL;
    // liblzo2 ends at any end-of-stream marker; we require its length field
    // to be 1 and report a malformed stream otherwise, after the same output
    // and with the marker's distance bytes (b1 < 4, b2 = 0) the last read.
    const bool bad_marker =
        d.result == EK_LZO_ERROR && d.used >= 3 && stream[d.used - 1] == 0 && stream[d.used - 2] < 4;
    // A first literal run (copied whole) must be followed by an instruction
    // of 16 or more; liblzo2 also reads a smaller one, as a short match.
    // Neither of its compressors writes such a stream.
    const size_t first_run = size && stream[0] > 17 ? stream[0] - 17u : 0;
    if (first_run && first_run <= capacity && size > first_run + 1 && stream[first_run + 1] < 16) {
        EK_FUZZ_CHECK(d.result == EK_LZO_ERROR);
        EK_FUZZ_CHECK(d.out.size() == first_run);
        EK_FUZZ_CHECK(std::equal(d.out.begin(), d.out.end(), stream + 1));
        return;
    }
    switch (p.result) {
    case LZO_E_OK:
    case LZO_E_INPUT_NOT_CONSUMED:
        EK_FUZZ_CHECK(d.result == 0 || bad_marker);
        EK_FUZZ_CHECK(p.result == LZO_E_OK ? d.used == size : d.used < size);
        EK_FUZZ_CHECK(d.out == p.out);
        return;
    case LZO_E_INPUT_OVERRUN:
    case LZO_E_EOF_NOT_FOUND:
    case LZO_E_OUTPUT_OVERRUN:
        EK_FUZZ_CHECK(d.result & ran_out);
        break;
    case LZO_E_LOOKBEHIND_OVERRUN:
        EK_FUZZ_CHECK(d.result & EK_LZO_INVALID_BACKREF);
        break;
    default:
        EK_FUZZ_CHECK(d.result & EK_LZO_ERROR);
        break;
    }
    EK_FUZZ_CHECK(is_prefix(p.out, d.out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    EK_FUZZ_CHECK(ready);
    if (size < 3)
        return 0;
    const int mode = data[0] % 3;
    const size_t choice = static_cast<size_t>(data[1] | data[2] << 8);
    data += 3;
    size -= 3;
    if (mode == 0) {
        raw(data, size, 1 + choice);
    } else {
        // Mostly room for everything; sometimes a few bytes short of it. The
        // output has room for at least one byte (none is an early return).
        size_t capacity = (choice & 0x8000) && size ? size - (choice & 0xFF) % size : size + (choice & 7);
        if (capacity == 0)
            capacity = 1;
        round_trip(data, size, mode == 2, capacity);
    }
    return 0;
}
