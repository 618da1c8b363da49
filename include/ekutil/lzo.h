#ifndef EKUTIL_LZO_H
#define EKUTIL_LZO_H

#include "attributes.h"

#endif /* EKUTIL_LZO_H */
