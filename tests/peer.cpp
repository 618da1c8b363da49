// The peers, live or as recorded by a native run; see peer.h.

#include "peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#if EK_PEER_LIBCRYPTO
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif
#if EK_PEER_ZLIB
#include <zlib.h>
#endif
#if EK_PEER_LZO
#include <lzo/lzo1x.h>
#endif

namespace peer {

namespace {

// ---------------------------------------------------------------- record
// One line per result: "<operation> <key> <result in hex>", the key a 64-bit
// FNV-1a hash of the inputs and their lengths. Runs with every peer library
// add their results to EK_PEER_RECORD; runs without one of them look its
// results up there.

uint64_t hash_inputs(std::initializer_list<ByteView> inputs)
{
    uint64_t h = 0xcbf29ce484222325u;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3u;
    };
    for (const ByteView &input : inputs) {
        // Each input's length goes in ahead of its bytes, eight bytes with the lowest first, so
        // the split between inputs counts: "ab" with "c" and "a" with "bc" get different keys.
        // Widening to 64 bits keeps the key equal on 32-bit and 64-bit targets, which a cross run
        // needs to find a native run's result.
        for (int shift = 0; shift < 64; shift += 8)
            mix(static_cast<uint8_t>(static_cast<uint64_t>(input.size) >> shift));
        for (size_t i = 0; i < input.size; ++i)
            mix(input.data[i]);
    }
    return h;
}

std::string hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The inverse of hex for the lowercase digits it writes: "3f" gives 3 * 16 + 15 = 63. The text is
// not checked, and an empty one gives no bytes.
Bytes unhex(const std::string &text)
{
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    Bytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    return bytes;
}

// The record file held in memory: read whole when constructed, looked up or added to during the
// run, and written back by the destructor.
class Record {
public:
    Record()
    {
        if (FILE *in = std::fopen(EK_PEER_RECORD, "rb")) {
            std::string line;
            // c is an int so that EOF stays distinct from a byte of 0xFF.
            for (int c; (c = std::fgetc(in)) != EOF;) {
                if (c != '\n') {
                    line += static_cast<char>(c);
                    continue;
                }
                // The key contains a space itself, between operation and hash, so the line is
                // split at its last one. An empty result leaves that space at the end of the line
                // and reads back as empty.
                const size_t space = line.rfind(' ');
                if (space != std::string::npos)
                    results_[line.substr(0, space)] = line.substr(space + 1);
                line.clear();
            }
            std::fclose(in);
        }
    }

    ~Record()
    {
        // A run that only looked results up, or computed the same ones again, leaves the file
        // untouched.
        if (!changed_)
            return;
        // Opening for writing empties the file, so entries from earlier runs survive only because
        // the constructor loaded them into the map.
        if (FILE *out = std::fopen(EK_PEER_RECORD, "wb")) {
            for (const auto &[key, result] : results_)
                std::fprintf(out, "%s %s\n", key.c_str(), result.c_str());
            std::fclose(out);
        }
    }

    void put(const std::string &key, const Bytes &result)
    {
        std::string &slot = results_[key];
        const std::string text = hex(result);
        // A new key starts with an empty slot, so its first non-empty result counts as a change.
        changed_ |= slot != text;
        slot = text;
    }

    // A missing key fails the running test without stopping it and gives no bytes, so callers have
    // to cope with an empty result.
    Bytes get(const std::string &key) const
    {
        const auto found = results_.find(key);
        if (found == results_.end()) {
            ADD_FAILURE() << "no recorded peer result for " << key << " in " << EK_PEER_RECORD
                          << ": run the native suite first (ctest --preset release)";
            return {};
        }
        return unhex(found->second);
    }

private:
    // Sorted by key, so the file's line order does not depend on the order the tests ran in.
    std::map<std::string, std::string> results_;
    bool changed_ = false;
};

// Built at the first call and destroyed at normal program exit, which is when the file gets
// written.
Record &record()
{
    static Record instance;
    return instance;
}

std::string key_of(const std::string &operation, std::initializer_list<ByteView> inputs)
{
    // Sixteen zero-padded hex digits and the terminator.
    char hash[17];
    std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(hash_inputs(inputs)));
    return operation + " " + hash;
}

// The live result, recorded, where the library is there; the recorded one
// elsewhere.
template <bool Live, typename Compute>
Bytes result(const std::string &operation, std::initializer_list<ByteView> inputs, Compute compute)
{
    const std::string key = key_of(operation, inputs);
    // Chosen while compiling: without the library, compute is never called, so its body needs only
    // to compile.
    if constexpr (Live) {
        Bytes out = compute();
        if (EK_PEER_WRITE_RECORD)
            record().put(key, out);
        return out;
    } else {
        (void)compute;
        return record().get(key);
    }
}

// Most significant byte first on every host, as keys and results are shared between targets:
// 0x01020304 gives 01 02 03 04.
Bytes word_bytes(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The inverse of word_bytes. Any length but four, such as the empty result of a failed lookup,
// gives 0.
uint32_t bytes_word(const Bytes &bytes)
{
    return bytes.size() == 4 ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]
                             : 0;
}

#if EK_PEER_LIBCRYPTO
// Single DES and RC4 live in libcrypto's legacy provider, loaded beside the
// default one for the rest of the run.
struct Providers {
    OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider explicitly turns off libcrypto's automatic loading of the default one, so
    // it has to be loaded here too.
    OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers()
    {
        OSSL_PROVIDER_unload(legacy);
        OSSL_PROVIDER_unload(standard);
    }
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, not
// its caller.
void load_providers()
{
    static const Providers providers;
    ASSERT_TRUE(providers.legacy && providers.standard) << "libcrypto's legacy provider is needed";
}
#endif

}  // namespace

Bytes digest(const char *algorithm, ByteView message)
{
    return result<EK_PEER_LIBCRYPTO>(std::string("digest-") + algorithm, {message}, [&] {
        Bytes out;
#if EK_PEER_LIBCRYPTO
        EVP_MD *md = EVP_MD_fetch(nullptr, algorithm, nullptr);
        EXPECT_NE(md, nullptr) << algorithm;
        // Sized for the longest digest, then cut to the size reported: 16 bytes for MD5, 32 for
        // SHA256.
        out.resize(EVP_MAX_MD_SIZE);
        unsigned size = 0;
        EXPECT_EQ(EVP_Digest(message.data, message.size, out.data(), &size, md, nullptr), 1);
        out.resize(size);
        EVP_MD_free(md);
#endif
        return out;
    });
}

Bytes cipher(const char *algorithm, ByteView key, ByteView iv, ByteView in, bool decrypt)
{
    // The direction is part of the operation's name, so encrypting and decrypting the same bytes
    // are recorded apart.
    const std::string operation = std::string(decrypt ? "decrypt-" : "encrypt-") + algorithm;
    return result<EK_PEER_LIBCRYPTO>(operation, {key, iv, in}, [&] {
        Bytes out;
#if EK_PEER_LIBCRYPTO
        load_providers();
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, algorithm, nullptr);
        EXPECT_NE(cipher, nullptr) << algorithm;
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        out.resize(in.size + 32);
        int n = 0, m = 0;
        // Set up in two steps: the cipher and direction first, so that the key length can be set
        // before the key itself is given. RC4 takes keys of several lengths and needs this order.
        EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, decrypt ? 0 : 1);
        EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size));
        EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data, iv.size ? iv.data : nullptr, decrypt ? 0 : 1);
        // Without padding the output is as long as the input, which is why in must be whole blocks
        // for a block cipher.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &n, in.data, static_cast<int>(in.size));
        EVP_CipherFinal_ex(ctx, out.data() + n, &m);
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
        out.resize(static_cast<size_t>(n + m));
#endif
        return out;
    });
}

std::string base64(ByteView data)
{
    const Bytes text = result<EK_PEER_LIBCRYPTO>("base64", {data}, [&] {
        Bytes out;
#if EK_PEER_LIBCRYPTO
        // Four characters for every started group of three bytes, and the terminator
        // EVP_EncodeBlock adds: 5 bytes need 2 * 4 + 1 = 9. The returned count leaves the
        // terminator out, so the resize drops it.
        out.resize((data.size + 2) / 3 * 4 + 1);
        const int n = EVP_EncodeBlock(out.data(), data.data, static_cast<int>(data.size));
        out.resize(static_cast<size_t>(n));
#endif
        return out;
    });
    return std::string(text.begin(), text.end());
}

namespace {

// A zlib checksum of data continued from start, under the operation's name.
template <typename Checksum>
uint32_t zlib_checksum(const char *operation, uint32_t start, ByteView data, Checksum checksum)
{
    // The start value is hashed as an input, since the same data continued from another value has
    // another checksum.
    const Bytes start_bytes = word_bytes(start);
    return bytes_word(result<EK_PEER_ZLIB>(operation, {start_bytes, data}, [&] {
        return word_bytes(static_cast<uint32_t>(checksum(start, data.data, data.size)));
    }));
}

}  // namespace

uint32_t crc32(uint32_t crc, ByteView data)
{
#if EK_PEER_ZLIB
    // The leading :: picks zlib's function over the one of the same name in this namespace. The
    // length is narrowed to uInt, so data has to fit in that.
    return zlib_checksum("crc32", crc, data,
                         [](uint32_t c, const uint8_t *p, size_t n) { return ::crc32(c, p, static_cast<uInt>(n)); });
#else
    // Only there to be compiled: without zlib, result looks the value up and never calls it.
    return zlib_checksum("crc32", crc, data, [](uint32_t, const uint8_t *, size_t) { return 0u; });
#endif
}

uint32_t adler32(uint32_t adler, ByteView data)
{
#if EK_PEER_ZLIB
    return zlib_checksum("adler32", adler, data,
                         [](uint32_t a, const uint8_t *p, size_t n) { return ::adler32(a, p, static_cast<uInt>(n)); });
#else
    return zlib_checksum("adler32", adler, data, [](uint32_t, const uint8_t *, size_t) { return 0u; });
#endif
}

Bytes lzo1x_compress(int level, ByteView data)
{
    return result<EK_PEER_LZO>("lzo1x-" + std::to_string(level), {data}, [&] {
        Bytes out;
#if EK_PEER_LZO
        static const int initialised = lzo_init();
        EXPECT_EQ(initialised, LZO_E_OK);
        // Room for data that does not compress and grows instead: 1000 bytes get 1000 + 62 + 67 =
        // 1129.
        out.resize(data.size + data.size / 16 + 64 + 3);
        // Any level but 1 selects the 999 compressor and its work memory, while the record key
        // carries the level as given.
        std::vector<unsigned char> work(level == 1 ? LZO1X_1_MEM_COMPRESS : LZO1X_999_MEM_COMPRESS);
        lzo_uint out_len = out.size();
        const int rc = level == 1 ? lzo1x_1_compress(data.data, data.size, out.data(), &out_len, work.data())
                                  : lzo1x_999_compress(data.data, data.size, out.data(), &out_len, work.data());
        EXPECT_EQ(rc, LZO_E_OK);
        out.resize(out_len);
#endif
        return out;
    });
}

// The same hash as hash_inputs but without the lengths, so empty data gives the start value.
uint64_t fingerprint(ByteView data)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < data.size; ++i) {
        h ^= data.data[i];
        h *= 0x100000001b3u;
    }
    return h;
}

#if EK_PEER_LZO
// The header repeats liblzo2's codes so that builds without the library can name them. This stops
// the build if the two ever differ.
static_assert(lzo_ok == LZO_E_OK && lzo_error == LZO_E_ERROR && lzo_input_overrun == LZO_E_INPUT_OVERRUN &&
              lzo_output_overrun == LZO_E_OUTPUT_OVERRUN && lzo_lookbehind_overrun == LZO_E_LOOKBEHIND_OVERRUN &&
              lzo_eof_not_found == LZO_E_EOF_NOT_FOUND && lzo_input_not_consumed == LZO_E_INPUT_NOT_CONSUMED);
#endif

Lzo1xDecoded lzo1x_decompress_safe(ByteView stream, size_t out_size)
{
    // Recorded as the code, the length and the fingerprint, 4 + 4 + 8 bytes,
    // most significant first: the outputs themselves would make the record
    // large.
    const Bytes size_bytes = word_bytes(static_cast<uint32_t>(out_size));
    const Bytes r = result<EK_PEER_LZO>("lzo1x-decompress-safe", {stream, size_bytes}, [&] {
        Bytes out;
#if EK_PEER_LZO
        static const int initialised = lzo_init();
        EXPECT_EQ(initialised, LZO_E_OK);
        // One byte more than asked for, so that the vector has storage even when out_size is 0.
        // The decoder is still told out_size.
        Bytes decoded(out_size + 1);
        // Passed in as the capacity and returned as the number of bytes written, which is all the
        // fingerprint covers.
        lzo_uint length = out_size;
        const int code = ::lzo1x_decompress_safe(stream.data, stream.size, decoded.data(), &length, nullptr);
        const uint64_t h = fingerprint(ByteView(decoded.data(), length));
        out = word_bytes(static_cast<uint32_t>(code));
        const Bytes length_bytes = word_bytes(static_cast<uint32_t>(length));
        out.insert(out.end(), length_bytes.begin(), length_bytes.end());
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(h >> shift));
#endif
        return out;
    });
    // A lookup that failed gives no bytes, and comes out as a plain error with nothing written.
    if (r.size() != 16)
        return {lzo_error, 0, 0};
    uint64_t h = 0;
    for (size_t i = 8; i < 16; ++i)
        h = h << 8 | r[i];
    // A negative code travels as its unsigned 32-bit pattern and turns negative again in the cast
    // below: -6 is stored as FF FF FF FA.
    const uint32_t code = bytes_word(Bytes(r.begin(), r.begin() + 4));
    return {static_cast<int>(code), bytes_word(Bytes(r.begin() + 4, r.begin() + 8)), h};
}

}  // namespace peer
