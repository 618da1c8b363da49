#ifndef EKUTIL_RC4_H
#define EKUTIL_RC4_H

#include "attributes.h"

#endif /* EKUTIL_RC4_H */
