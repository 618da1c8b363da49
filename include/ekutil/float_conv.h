#ifndef EKUTIL_FLOAT_CONV_H
#define EKUTIL_FLOAT_CONV_H

#include "attributes.h"

#endif /* EKUTIL_FLOAT_CONV_H */
