#ifndef EKUTIL_CRC_H
#define EKUTIL_CRC_H

#include "attributes.h"

#endif /* EKUTIL_CRC_H */
