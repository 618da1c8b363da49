#ifndef EKUTIL_MD5_H
#define EKUTIL_MD5_H

#include "attributes.h"

#endif /* EKUTIL_MD5_H */
