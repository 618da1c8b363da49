#ifndef EKUTIL_RATIONAL_H
#define EKUTIL_RATIONAL_H

#include "attributes.h"

#endif /* EKUTIL_RATIONAL_H */
