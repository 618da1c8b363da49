/**
 * @file
 * CPU feature flags.
 *
 * Detection runs once, on the first ek_get_cpu_flags(); ek_force_cpu_flags()
 * replaces the result for good. The library's own accelerated kernels obey
 * the forced word: forcing 0 selects the portable code everywhere.
 *
 * The flags are x86 features. On other processors ek_get_cpu_flags() returns
 * 0 unless forced, and the library's kernels for that processor (64-bit
 * ARM: the CRC32 instructions) are chosen from what the operating system
 * reports; forcing the flags to 0 turns them all off, and any other forced
 * word leaves them as detected.
 *
 * Threads: any function here may be called from any thread at any time;
 * detection runs once however many threads ask first, and the library's kernels
 * follow a forced word from their next call on.
 */
#ifndef EKUTIL_CPU_H
#define EKUTIL_CPU_H

#include "attributes.h"

/** @name Feature flags
 * The bits of ek_get_cpu_flags().
 * @{
 */
#define EK_CPU_FLAG_MMX       0x0001     /**< MMX */
#define EK_CPU_FLAG_MMX_EXT   0x0002     /**< the MMX extensions that came with SSE or AMD's extended MMX */
#define EK_CPU_FLAG_3DNOW     0x0004     /**< 3DNow! */
#define EK_CPU_FLAG_SSE       0x0008     /**< SSE */
#define EK_CPU_FLAG_SSE2      0x0010     /**< SSE2 (cleared where EK_CPU_FLAG_SSE2_SLOW replaces it) */
#define EK_CPU_FLAG_3DNOW_EXT 0x0020     /**< the 3DNow! extensions */
#define EK_CPU_FLAG_SSE3      0x0040     /**< SSE3 (cleared where EK_CPU_FLAG_SSE3_SLOW replaces it) */
#define EK_CPU_FLAG_SSSE3     0x0080     /**< Supplemental SSE3 */
#define EK_CPU_FLAG_SSE41     0x0100     /**< SSE4.1 */
#define EK_CPU_FLAG_SSE42     0x0200     /**< SSE4.2 */
#define EK_CPU_FLAG_XOP       0x0400     /**< XOP (only with AVX usable) */
#define EK_CPU_FLAG_FMA4      0x0800     /**< FMA4 (only with AVX usable) */
#define EK_CPU_FLAG_AVX       0x4000     /**< AVX, with the operating system saving its registers */
#define EK_CPU_FLAG_ATOM      0x10000000 /**< an Atom processor (Intel family 6, model 28) */
#define EK_CPU_FLAG_SSE3_SLOW 0x20000000 /**< SSE3 present but slow: set in place of EK_CPU_FLAG_SSE3 */
#define EK_CPU_FLAG_SSE2_SLOW 0x40000000 /**< SSE2 present but slow: in place of EK_CPU_FLAG_SSE2 on some
                                          * Intel processors, beside it on AMD ones without SSE4a */
/** @} */

EK_BEGIN_DECLS

/** The cached feature flags, detected on first use unless forced. */
EK_API int ek_get_cpu_flags(void);

/** From now on ek_get_cpu_flags() returns flags, whatever the value. */
EK_API void ek_force_cpu_flags(int flags);

/** Detects the flags of this processor, without caching; 0 off x86. */
EK_API int ql_get_cpu_flags_x86(void);

EK_END_DECLS

#endif /* EKUTIL_CPU_H */
