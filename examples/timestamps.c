/*
 * Timestamps between time bases. A timestamp counts units of its time base,
 * a rational number of seconds: 1/90000 for an MPEG transport stream,
 * 1/48000 for audio samples, 1001/30000 for NTSC frames.
 */
#include <ekutil/ekutil.h>

#include <inttypes.h>
#include <stdio.h>

int main(void)
{
    const EKRational mpeg = {1, 90000}, audio = {1, 48000}, ntsc = {1001, 30000};
    const int64_t pts = 900900; /* 10.01 seconds at 90 kHz */
    const int64_t frames = ek_rescale_q(pts, mpeg, ntsc);
    const int64_t samples = ek_rescale_q(pts, mpeg, audio);
    const int64_t wrapped_late = 5, wrapped_early = (INT64_C(1) << 33) - 5;

    printf("%" PRId64 " at 1/90000 = %" PRId64 " NTSC frames = %" PRId64 " samples at 48 kHz\n", pts, frames,
           samples);

    /* The rounding is chosen: one 90 kHz tick is 0.533 samples. */
    printf("1 tick in samples: floor %" PRId64 ", ceil %" PRId64 ", nearest %" PRId64 "\n",
           ek_rescale_rnd(1, 48000, 90000, EK_ROUND_FLOOR), ek_rescale_rnd(1, 48000, 90000, EK_ROUND_CEIL),
           ek_rescale_rnd(1, 48000, 90000, EK_ROUND_NEAREST));

    /* a * b / c is exact even where a * b does not fit in 64 bits. */
    printf("a year of nanoseconds in 90 kHz ticks: %" PRId64 "\n",
           ek_rescale(INT64_C(31557600000000000), 90000, 1000000000));

    /* Comparing across time bases needs no conversion and loses nothing. */
    printf("frame %" PRId64 " against sample %" PRId64 ": %d\n", frames, samples,
           ek_compare_ts(frames, ntsc, samples, audio));

    /* 33-bit transport stream clocks wrap; their difference does not. */
    printf("%" PRId64 " - %" PRId64 " modulo 2^33 = %" PRId64 "\n", wrapped_late, wrapped_early,
           ek_compare_mod((uint64_t)wrapped_late, (uint64_t)wrapped_early, UINT64_C(1) << 33));
    return frames == 300 && samples == 480480 ? 0 : 1;
}
