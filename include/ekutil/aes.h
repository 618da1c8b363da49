#ifndef EKUTIL_AES_H
#define EKUTIL_AES_H

#include "attributes.h"

#endif /* EKUTIL_AES_H */
