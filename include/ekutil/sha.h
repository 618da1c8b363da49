#ifndef EKUTIL_SHA_H
#define EKUTIL_SHA_H

#include "attributes.h"

#endif /* EKUTIL_SHA_H */
