// Reads numbers from arbitrary texts: the tail must stay inside the text and
// point back at the start exactly when nothing was read.

#include <cmath>

#include "ekutil/expr.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    ek_fuzz::Text text(data, size);
    const char *s = text.get();
    const size_t len = std::strlen(s);
    char *tail = nullptr;
    const double value = ek_strtod(s, &tail);
    EK_FUZZ_CHECK(tail >= s && tail <= s + len);
    if (tail == s)
        EK_FUZZ_CHECK(value == 0);
    // A null tail is allowed and must not change the value read.
    const double again = ek_strtod(s, nullptr);
    EK_FUZZ_CHECK(std::isnan(value) ? std::isnan(again) : again == value);
    // Reading again from the tail never goes backwards.
    char *tail2 = nullptr;
    (void)ek_strtod(tail, &tail2);
    EK_FUZZ_CHECK(tail2 >= tail && tail2 <= s + len);
    return 0;
}
