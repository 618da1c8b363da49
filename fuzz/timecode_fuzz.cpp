// Reads arbitrary timecode texts at several rates; a record that validates
// must format every frame near its start within the documented size.

#include <cerrno>
#include <initializer_list>

#include "ekutil/error.h"
#include "ekutil/timecode.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ek_fuzz::quiet_log();
    if (size < 1)
        return 0;
    static const EKRational rates[] = {{25, 1}, {30000, 1001}, {24, 1}, {30, 1}, {60, 1}, {0, 1}, {1, 0},
                                       {-25, 1}, {2147483647, 1}, {1, 2147483647}, {-2147483647 - 1, -1},
                                       {24000, 1001}, {50, 2}, {0, 0}, {7, 3}, {2997, 100}};
    const EKRational rate = rates[data[0] % 16];
    const int framenum = (data[0] >> 4) * 1000003 - 2;
    ek_fuzz::Text text(data + 1, size - 1);

    EKTimecode tc;
    const int ret = ek_timecode_init_from_string(&tc, rate, text.get(), nullptr);
    EK_FUZZ_CHECK(ret == 0 || ret == EKERROR_INVALIDDATA || ret == EKERROR(EINVAL) ||
                  ret == EKERROR_PATCHWELCOME);
    if (ret == EKERROR_INVALIDDATA)
        return 0;
    EK_FUZZ_CHECK(tc.rate.num == rate.num && tc.rate.den == rate.den);
    // The record is filled even when its rate is refused: the formatters must
    // cope with whatever it holds.
    char buf[EK_TIMECODE_STR_SIZE + 1];
    buf[EK_TIMECODE_STR_SIZE] = 'X';
    for (int delta : {0, 1, -1, framenum}) {
        ek_timecode_make_string(&tc, buf, delta);
        EK_FUZZ_CHECK(ek_fuzz::terminated_within(buf, EK_TIMECODE_STR_SIZE));
        EK_FUZZ_CHECK(buf[EK_TIMECODE_STR_SIZE] == 'X');
        if (ret == 0 && delta >= 0 && static_cast<int64_t>(delta) + tc.start <= INT32_MAX) {
            const uint32_t smpte = ek_timecode_get_smpte_from_framenum(&tc, delta);
            ek_timecode_make_smpte_tc_string(buf, smpte, 0);
            EK_FUZZ_CHECK(ek_fuzz::terminated_within(buf, EK_TIMECODE_STR_SIZE));
        }
    }
    return 0;
}
