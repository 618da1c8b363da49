#ifndef EKUTIL_FIFO_H
#define EKUTIL_FIFO_H

#include "attributes.h"

#endif /* EKUTIL_FIFO_H */
