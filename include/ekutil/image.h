#ifndef EKUTIL_IMAGE_H
#define EKUTIL_IMAGE_H

#include "attributes.h"

#endif /* EKUTIL_IMAGE_H */
