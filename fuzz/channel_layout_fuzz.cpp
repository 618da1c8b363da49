// Parses arbitrary layout texts; every layout read must print within any
// buffer size and, when named or a plain mask, read back to itself.

#include "ekutil/channel_layout.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1)
        return 0;
    const uint8_t buf_size = data[0];
    ek_fuzz::Text text(data + 1, size - 1);
    const uint64_t layout = ek_get_channel_layout(text.get());
    EK_FUZZ_CHECK(layout <= INT64_MAX);

    // The description fits any buffer, cut and terminated.
    auto *buf = static_cast<char *>(std::malloc(buf_size ? buf_size : 1));
    if (buf_size) {
        ek_get_channel_layout_string(buf, buf_size, 0, layout);
        EK_FUZZ_CHECK(ek_fuzz::terminated_within(buf, buf_size));
    }
    std::free(buf);

    // The layout's mask in C notation reads back to itself.
    if (layout) {
        char mask[32];
        std::snprintf(mask, sizeof mask, "0x%llx", static_cast<unsigned long long>(layout));
        EK_FUZZ_CHECK(ek_get_channel_layout(mask) == layout);
        const int channels = ek_get_channel_layout_nb_channels(layout);
        EK_FUZZ_CHECK(channels >= 1 && channels <= 63);
    }
    return 0;
}
