// Feeds arbitrary texts to the parsers of sizes, rates, ratios, colours,
// times and query tags; the first byte chooses the parser and its options.

#include <cerrno>
#include <climits>

#include "ekutil/error.h"
#include "ekutil/parse.h"
#include "fuzz_input.h"

namespace {

void video_size(const char *text)
{
    int width = -7, height = -9;
    const int ret = ek_parse_video_size(&width, &height, text);
    if (ret == 0) {
        EK_FUZZ_CHECK(width > 0 && height > 0);
    } else {
        EK_FUZZ_CHECK(ret == EKERROR(EINVAL));
        EK_FUZZ_CHECK(width == -7 && height == -9);
    }
}

void video_rate(const char *text)
{
    EKRational rate{-1, -1};
    const int ret = ek_parse_video_rate(&rate, text);
    if (ret == 0)
        EK_FUZZ_CHECK(rate.num > 0 && rate.den > 0);
    else
        EK_FUZZ_CHECK(ret < 0);
}

void ratio(const char *text, uint8_t param)
{
    static const int bounds[] = {1, 255, 1001000, INT_MAX};
    EKRational q{0, 0};
    const int ret = ek_parse_ratio(&q, text, bounds[param & 3], 0, nullptr);
    EK_FUZZ_CHECK(ret <= 0);
}

void color(const uint8_t *data, size_t size, uint8_t param)
{
    uint8_t rgba[4];
    int ret;
    if (param & 1) {
        // A counted text without terminator: nothing past its length may be read.
        auto *text = static_cast<char *>(std::malloc(size ? size : 1));
        std::memcpy(text, data, size);
        ret = ek_parse_color(rgba, text, static_cast<int>(size), nullptr);
        std::free(text);
    } else {
        ek_fuzz::Text text(data, size);
        ret = ek_parse_color(rgba, text.get(), -1, nullptr);
    }
    EK_FUZZ_CHECK(ret == 0 || ret == EKERROR(EINVAL));
}

void time_value(const char *text, uint8_t param)
{
    int64_t result = 12345;
    const int ret = ek_parse_time(&result, text, param & 1);
    if (ret == 0)
        EK_FUZZ_CHECK(result != INT64_MIN);
    else
        EK_FUZZ_CHECK(ret == EKERROR(EINVAL) && result == INT64_MIN);
}

void info_tag(const char *query, uint8_t param)
{
    static const char *const tags[] = {"a", "tag", "", "x+y"};
    const int value_size = 1 + (param >> 2);
    auto *value = static_cast<char *>(std::malloc(static_cast<size_t>(value_size)));
    std::memset(value, 'Z', static_cast<size_t>(value_size));
    const int found = ek_find_info_tag(value, value_size, tags[param & 3], query);
    EK_FUZZ_CHECK(found == 0 || found == 1);
    if (found)
        EK_FUZZ_CHECK(ek_fuzz::terminated_within(value, static_cast<size_t>(value_size)));
    std::free(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t param = static_cast<uint8_t>(selector >> 3);
    ++data;
    --size;
    if (selector % 8 == 3) {
        color(data, size, param);
        return 0;
    }
    // Rates and ratios go through the expression evaluator, whose text path
    // stops a loop at its budget: texts that call while() are fuzzed too.
    ek_fuzz::Text text(data, size);
    switch (selector % 8) {
    case 0: video_size(text.get()); break;
    case 1: video_rate(text.get()); break;
    case 2: ratio(text.get(), param); break;
    case 4: time_value(text.get(), param); break;
    default: info_tag(text.get(), param); break;
    }
    return 0;
}
