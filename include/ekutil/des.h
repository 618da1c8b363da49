#ifndef EKUTIL_DES_H
#define EKUTIL_DES_H

#include "attributes.h"

#endif /* EKUTIL_DES_H */
