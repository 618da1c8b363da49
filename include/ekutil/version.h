/*
 * Library identity: version, build configuration and licence.
 */
#ifndef EKUTIL_VERSION_H
#define EKUTIL_VERSION_H

#include <stdint.h>
#include "attributes.h"

/* A version packed as major * 65536 + minor * 256 + micro. */
#define EK_VERSION_INT(major, minor, micro) (((major) << 16) | ((minor) << 8) | (micro))

#define EKUTIL_VERSION_MAJOR 51
#define EKUTIL_VERSION_MINOR 39
#define EKUTIL_VERSION_MICRO 100
#define EKUTIL_VERSION_INT \
    EK_VERSION_INT(EKUTIL_VERSION_MAJOR, EKUTIL_VERSION_MINOR, EKUTIL_VERSION_MICRO)
#define EKUTIL_VERSION_STRING "51.39.100"

EK_BEGIN_DECLS

/* The version of the library actually loaded: 0x332764 (51.39.100). */
EK_API uint32_t ekutil_version(void);

/* The configuration switches the library was built with; a constant string. */
EK_API const char *ekutil_configuration(void);

/* The licence of the library; a constant string. */
EK_API const char *ekutil_license(void);

EK_END_DECLS

#endif /* EKUTIL_VERSION_H */
