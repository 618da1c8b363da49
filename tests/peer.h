// The independent implementations the tests compare with: libcrypto, zlib
// and liblzo2. Where a library is built for the target, its result is
// computed (and, in a build that has all three, recorded, keyed by the
// operation and its inputs); where it is not (a cross target), the result
// recorded by a native run of the same test on the same generated inputs is
// read back instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<uint8_t>;

// Bytes given by address and length, from any container of bytes.
struct ByteView {
    ByteView(const void *data, size_t size) : data(static_cast<const uint8_t *>(data)), size(size) {}
    ByteView(const Bytes &bytes) : ByteView(bytes.data(), bytes.size()) {}
    ByteView(const std::string &text) : ByteView(text.data(), text.size()) {}
    const uint8_t *data;
    size_t size;
};

// The digest of message with libcrypto's "MD5", "SHA1", "SHA224" or "SHA256".
Bytes digest(const char *algorithm, ByteView message);

// in (whole blocks) encrypted or decrypted without padding with libcrypto's
// cipher of that name ("AES-128-CBC", "DES-EDE3-ECB", "RC4", ...); iv is empty
// for the modes without one. Single DES and RC4 come from its legacy
// provider.
Bytes cipher(const char *algorithm, ByteView key, ByteView iv, ByteView in, bool decrypt);

// libcrypto's Base64 encoding, without line breaks.
std::string base64(ByteView data);

// zlib's CRC-32 and Adler-32 of data, continuing from crc or adler.
uint32_t crc32(uint32_t crc, ByteView data);
uint32_t adler32(uint32_t adler, ByteView data);

// liblzo2's LZO1X stream of data: its fast compressor (level 1) or its best
// one (level 999).
Bytes lzo1x_compress(int level, ByteView data);

// What liblzo2's bounds-checked decoder makes of stream into out_size bytes:
// its result code, the bytes it wrote and their fingerprint.
struct Lzo1xDecoded {
    int code;
    size_t length;
    uint64_t fingerprint;
};
Lzo1xDecoded lzo1x_decompress_safe(ByteView stream, size_t out_size);

// liblzo2's result codes.
enum Lzo1xCode {
    lzo_ok = 0,
    lzo_error = -1,
    lzo_input_overrun = -4,
    lzo_output_overrun = -5,
    lzo_lookbehind_overrun = -6,
    lzo_eof_not_found = -7,
    lzo_input_not_consumed = -8,
};

// A 64-bit fingerprint of data (FNV-1a), as lzo1x_decompress_safe gives it.
uint64_t fingerprint(ByteView data);

}  // namespace peer
