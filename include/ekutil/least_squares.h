#ifndef EKUTIL_LEAST_SQUARES_H
#define EKUTIL_LEAST_SQUARES_H

#include "attributes.h"

#endif /* EKUTIL_LEAST_SQUARES_H */
