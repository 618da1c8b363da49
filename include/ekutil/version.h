/**
 * @file
 * Library identity: version, build configuration and licence.
 */
#ifndef EKUTIL_VERSION_H
#define EKUTIL_VERSION_H

#include <stdint.h>
#include "attributes.h"

/** A version packed as major * 65536 + minor * 256 + micro. */
#define EK_VERSION_INT(major, minor, micro) (((major) << 16) | ((minor) << 8) | (micro))

/** @name The version of these headers
 * Compare with ekutil_version(), the version of the library loaded.
 * @{
 */
#define EKUTIL_VERSION_MAJOR 51 /**< changes when the interface breaks */
#define EKUTIL_VERSION_MINOR 39 /**< changes when the interface grows */
#define EKUTIL_VERSION_MICRO 100 /**< changes with each release */
/** The three as one number (EK_VERSION_INT()). */
#define EKUTIL_VERSION_INT \
    EK_VERSION_INT(EKUTIL_VERSION_MAJOR, EKUTIL_VERSION_MINOR, EKUTIL_VERSION_MICRO)
/** The three as text. */
#define EKUTIL_VERSION_STRING "51.39.100"
/** @} */

EK_BEGIN_DECLS

/** The version of the library actually loaded: 0x332764 (51.39.100). */
EK_API uint32_t ekutil_version(void);

/** The configuration switches the library was built with; a constant string. */
EK_API const char *ekutil_configuration(void);

/** The licence of the library; a constant string. */
EK_API const char *ekutil_license(void);

EK_END_DECLS

#endif /* EKUTIL_VERSION_H */
