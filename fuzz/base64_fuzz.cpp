// Decodes arbitrary texts into buffers of every small size and checks the
// result against a decode into a buffer large enough for everything, and
// against re-encoding.

#include "ekutil/base64.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1 || size > (1 << 16))
        return 0;
    const int small_size = data[0];
    ek_fuzz::Text text(data + 1, size - 1);
    const size_t len = std::strlen(text.get());

    // Every 4 characters give at most 3 bytes.
    const int full_size = static_cast<int>(len / 4 * 3 + 3);
    auto *full = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(full_size)));
    const int n = ek_base64_decode(full, text.get(), full_size);
    EK_FUZZ_CHECK(n == -1 || (n >= 0 && n <= full_size));

    // A short buffer stores a prefix of the same bytes, and the validity of
    // the text does not depend on the buffer.
    auto *small = static_cast<uint8_t *>(std::malloc(small_size ? static_cast<size_t>(small_size) : 1));
    const int m = ek_base64_decode(small, text.get(), small_size);
    if (n < 0) {
        EK_FUZZ_CHECK(m == -1);
    } else {
        EK_FUZZ_CHECK(m == (n < small_size ? n : small_size));
        EK_FUZZ_CHECK(std::memcmp(small, full, static_cast<size_t>(m)) == 0);
        // Encoding the bytes and decoding again gives them back.
        const int encoded_size = EK_BASE64_SIZE(n);
        auto *encoded = static_cast<char *>(std::malloc(static_cast<size_t>(encoded_size)));
        EK_FUZZ_CHECK(ek_base64_encode(encoded, encoded_size, full, n) == encoded);
        EK_FUZZ_CHECK(std::strlen(encoded) == static_cast<size_t>(encoded_size - 1));
        auto *round = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(n ? n : 1)));
        EK_FUZZ_CHECK(ek_base64_decode(round, encoded, n) == n);
        EK_FUZZ_CHECK(std::memcmp(round, full, static_cast<size_t>(n)) == 0);
        std::free(round);
        std::free(encoded);
    }
    std::free(small);
    std::free(full);
    return 0;
}
