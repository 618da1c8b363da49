// Library identity.

#include "ekutil/version.h"

#ifndef EK_CONFIGURATION
// Reports compile-time constants through C linkage; the build may define EK_CONFIGURATION
// beforehand, and the fallback applies only otherwise.
#define EK_CONFIGURATION ""
#endif

extern "C" {

EK_API uint32_t ekutil_version(void)
{
    return EKUTIL_VERSION_INT;
}

EK_API const char *ekutil_configuration(void)
{
    return EK_CONFIGURATION;
}

EK_API const char *ekutil_license(void)
{
    return "LGPL version 2.1 or later";
}

}  // extern "C"
