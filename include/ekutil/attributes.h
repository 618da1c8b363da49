/**
 * @file
 * Shared declarations for every public header: the visibility macro, the
 * C-linkage guards and the compiler attributes the interface uses.
 */
#ifndef EKUTIL_ATTRIBUTES_H
#define EKUTIL_ATTRIBUTES_H

/**
 * EK_API marks the exported names. On Windows it depends on how the library
 * is used: programs and libraries linking the DLL define EK_DLL, so that the
 * exported data objects are imported (the CMake package's ekutil::ekutil and
 * ekutil.pc define it); without it the declarations fit the static library.
 * It is the first token of every exported declaration here ("EK_API extern
 * const" for data) and of its definition in the library's sources, which
 * sit in extern "C" blocks.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(EK_BUILDING_LIBRARY) && !defined(EK_STATIC)
#    define EK_API __declspec(dllexport)
#  elif defined(EK_DLL)
#    define EK_API __declspec(dllimport)
#  else
#    define EK_API
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define EK_API __attribute__((visibility("default")))
#else
#  define EK_API
#endif

/** The library formats with a C99 printf everywhere, also on MinGW, where the
 * plain "printf" archetype would check the system runtime's older dialect. */
#if defined(__MINGW32__)
#  define EK_PRINTF_FMT(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__) || defined(__clang__)
#  define EK_PRINTF_FMT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#  define EK_PRINTF_FMT(fmt_index, first_arg)
#endif

/** Marks a function whose result depends on its arguments alone. */
#if defined(__GNUC__) || defined(__clang__)
#  define EK_CONST_FN __attribute__((const))
#else
#  define EK_CONST_FN
#endif

/** The 64-bit members of the public records are 8-byte aligned on every
 * target, as the Windows ABIs have them (the 32-bit x86 System V ABI would
 * give them 4), so that a record has the same layout on every 32-bit x86
 * system and with every compiler. */
#if defined(__GNUC__) || defined(__clang__)
#  define EK_ALIGN_64 __attribute__((aligned(8)))
#else
#  define EK_ALIGN_64
#endif

/** @name C linkage
 * Around the declarations of every header, so that C++ code calls the
 * library's functions by their C names.
 * @{
 */
#ifdef __cplusplus
#  define EK_BEGIN_DECLS extern "C" {
#  define EK_END_DECLS }
#else
#  define EK_BEGIN_DECLS
#  define EK_END_DECLS
#endif
/** @} */

#endif /* EKUTIL_ATTRIBUTES_H */
