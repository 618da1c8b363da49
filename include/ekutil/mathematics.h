#ifndef EKUTIL_MATHEMATICS_H
#define EKUTIL_MATHEMATICS_H

#include "attributes.h"

#endif /* EKUTIL_MATHEMATICS_H */
