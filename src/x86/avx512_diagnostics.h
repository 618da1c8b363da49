// Included by the AVX-512 kernel files after their other headers: GCC 12
// takes the deliberately undefined operand inside some AVX-512 intrinsics
// for an uninitialised variable.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
