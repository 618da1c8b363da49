// Base64 beside libcrypto's EVP_EncodeBlock and EVP_DecodeBlock: the input
// bytes are encoded by both and the texts compared, the text decoded back;
// and the input read as text is decoded by both, libcrypto given the same
// characters up to the first that is not in the alphabet (where ours stops),
// completed to whole groups of four.
//
// Input: one byte taking that many bytes off the output room, then the data.

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "ekutil/base64.h"
#include "fuzz_input.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool in_alphabet(char c)
{
    return c != '\0' && std::strchr(alphabet, c) != nullptr;
}

// Ours into a block of exactly room bytes.
int decode(const char *text, int room, std::vector<uint8_t> *out)
{
    auto *block = static_cast<uint8_t *>(std::malloc(room > 0 ? static_cast<size_t>(room) : 1));
    const int n = ek_base64_decode(block, text, room);
    EK_FUZZ_CHECK(n <= room);
    out->assign(block, block + (n > 0 ? n : 0));
    std::free(block);
    return n;
}

void encode_both_ways(const uint8_t *data, int size, int shortfall)
{
    std::string expected(static_cast<size_t>(EK_BASE64_SIZE(size)), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(expected.data()), data, size);
    expected.resize(static_cast<size_t>(length));

    const int room = EK_BASE64_SIZE(size);
    auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(room)));
    EK_FUZZ_CHECK(ek_base64_encode(text, room, data, size) == text);
    EK_FUZZ_CHECK(expected == text);
    // One byte less is refused and leaves the buffer alone.
    text[0] = '#';
    EK_FUZZ_CHECK(ek_base64_encode(text, room - 1, data, size) == nullptr);
    EK_FUZZ_CHECK(text[0] == '#');
    std::free(text);

    // Back into exactly the room, and into less: a prefix.
    std::vector<uint8_t> back;
    EK_FUZZ_CHECK(decode(expected.c_str(), size, &back) == size);
    EK_FUZZ_CHECK(std::equal(back.begin(), back.end(), data));
    const int less = shortfall < size ? size - shortfall : 0;
    EK_FUZZ_CHECK(decode(expected.c_str(), less, &back) == less);
    EK_FUZZ_CHECK(std::equal(back.begin(), back.end(), data));
}

void decode_both_ways(const char *text, int shortfall)
{
    size_t valid = 0;
    while (in_alphabet(text[valid]))
        ++valid;
    const char stop = text[valid];

    std::vector<uint8_t> got;
    const int room = static_cast<int>(valid / 4 * 3 + 3);
    const int n = decode(text, room, &got);
    if (stop != '\0' && stop != '=') {
        EK_FUZZ_CHECK(n == -1);
        return;
    }
    // A lone character of a last group carries no whole byte.
    std::string group(text, valid - (valid % 4 == 1 ? 1 : 0));
    const size_t padding = (4 - group.size() % 4) % 4;
    group.append(padding, '=');
    std::vector<uint8_t> expected(group.size() / 4 * 3 + 1);
    const int r = EVP_DecodeBlock(expected.data(), reinterpret_cast<const unsigned char *>(group.data()),
                                  static_cast<int>(group.size()));
    EK_FUZZ_CHECK(r >= 0 && static_cast<size_t>(r) >= padding);
    expected.resize(static_cast<size_t>(r) - padding);
    EK_FUZZ_CHECK(n == static_cast<int>(expected.size()));
    EK_FUZZ_CHECK(got == expected);

    // Into less room, a prefix; the rest of the text is still checked.
    const int less = shortfall < n ? n - shortfall : 0;
    EK_FUZZ_CHECK(decode(text, less, &got) == less);
    EK_FUZZ_CHECK(std::equal(got.begin(), got.end(), expected.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1 || size > (1 << 16))
        return 0;
    const int shortfall = data[0];
    encode_both_ways(data + 1, static_cast<int>(size - 1), shortfall);
    ek_fuzz::Text text(data + 1, size - 1);
    decode_both_ways(text.get(), shortfall);
    return 0;
}
