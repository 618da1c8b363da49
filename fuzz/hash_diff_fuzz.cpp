// MD5, SHA-1, SHA-224 and SHA-256 beside libcrypto: ours fed in pieces the
// fuzzer chooses, on the portable code and on the processor's kernels, the
// peer in one call; each digest written into a block of exactly its size.
//
// Input: a control byte (number of pieces), the piece lengths, then the
// message.

#include <openssl/evp.h>

#include <vector>

#include "ekutil/cpu.h"
#include "ekutil/md5.h"
#include "ekutil/sha.h"
#include "fuzz_input.h"

namespace {

std::vector<uint8_t> peer_digest(const EVP_MD *md, const uint8_t *data, size_t size)
{
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    EK_FUZZ_CHECK(EVP_Digest(data, size, digest.data(), &length, md, nullptr) == 1);
    digest.resize(length);
    return digest;
}

// Calls feed(piece, length) over the message cut as chosen.
template <typename Feed>
void in_pieces(const uint8_t *data, size_t size, const std::vector<size_t> &lengths, Feed feed)
{
    size_t at = 0;
    for (size_t length : lengths) {
        if (length > size - at)
            length = size - at;
        feed(data + at, length);
        at += length;
    }
    feed(data + at, size - at);
}

// Caller memory of the exported size, aligned as callers must provide it.
struct Context {
    explicit Context(int size) : storage((static_cast<size_t>(size) + 7) / 8) {}
    template <typename Record>
    Record *as()
    {
        return reinterpret_cast<Record *>(storage.data());
    }
    std::vector<uint64_t> storage;
};

void compare(const uint8_t *data, size_t size, const std::vector<size_t> &lengths)
{
    Context md5(ek_md5_size);
    ek_md5_init(md5.as<EKMD5>());
    in_pieces(data, size, lengths, [&](const uint8_t *p, size_t n) {
        ek_md5_update(md5.as<EKMD5>(), p, static_cast<int>(n));
    });
    const std::vector<uint8_t> expected = peer_digest(EVP_md5(), data, size);
    std::vector<uint8_t> digest(16);
    ek_md5_final(md5.as<EKMD5>(), digest.data());
    EK_FUZZ_CHECK(digest == expected);
    ek_md5_sum(digest.data(), data, static_cast<int>(size));
    EK_FUZZ_CHECK(digest == expected);

    const struct {
        int bits;
        const EVP_MD *md;
    } variants[] = {{160, EVP_sha1()}, {224, EVP_sha224()}, {256, EVP_sha256()}};
    for (const auto &v : variants) {
        Context sha(ek_sha_size);
        EK_FUZZ_CHECK(ek_sha_init(sha.as<EKSHA>(), v.bits) == 0);
        in_pieces(data, size, lengths, [&](const uint8_t *p, size_t n) {
            ek_sha_update(sha.as<EKSHA>(), p, static_cast<unsigned>(n));
        });
        std::vector<uint8_t> sha_digest(static_cast<size_t>(v.bits / 8));
        ek_sha_final(sha.as<EKSHA>(), sha_digest.data());
        EK_FUZZ_CHECK(sha_digest == peer_digest(v.md, data, size));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int detected = ek_get_cpu_flags();
    if (size < 1)
        return 0;
    const size_t count = data[0] & 15;
    ++data;
    --size;
    std::vector<size_t> lengths;
    // Piece lengths up to 510, so that pieces straddle and cover whole blocks.
    for (size_t i = 0; i < count && size >= 2; ++i, data += 2, size -= 2)
        lengths.push_back(static_cast<size_t>(data[0]) + (data[1] & 1) * 255);

    // A block that ends with the message (one spare byte when it is empty,
    // so that the pointer is never null).
    std::vector<uint8_t> message(data, data + size);
    if (message.empty())
        message.reserve(1);
    for (int flags : {0, detected}) {
        ek_force_cpu_flags(flags);
        compare(message.data(), size, lengths);
    }
    ek_force_cpu_flags(detected);
    return 0;
}
