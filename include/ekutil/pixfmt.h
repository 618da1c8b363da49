#ifndef EKUTIL_PIXFMT_H
#define EKUTIL_PIXFMT_H

#include "attributes.h"

#endif /* EKUTIL_PIXFMT_H */
