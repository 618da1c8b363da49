/*
 * Shared declarations for every public header: the visibility macro, the
 * C-linkage guards and the compiler attributes the interface uses.
 */
#ifndef EKUTIL_ATTRIBUTES_H
#define EKUTIL_ATTRIBUTES_H

#if defined(__GNUC__) || defined(__clang__)
#  define EK_API __attribute__((visibility("default")))
#  define EK_PRINTF_FMT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#  define EK_CONST_FN __attribute__((const))
#else
#  define EK_API
#  define EK_PRINTF_FMT(fmt_index, first_arg)
#  define EK_CONST_FN
#endif

#ifdef __cplusplus
#  define EK_BEGIN_DECLS extern "C" {
#  define EK_END_DECLS }
#else
#  define EK_BEGIN_DECLS
#  define EK_END_DECLS
#endif

#endif /* EKUTIL_ATTRIBUTES_H */
