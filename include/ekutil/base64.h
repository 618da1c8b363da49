#ifndef EKUTIL_BASE64_H
#define EKUTIL_BASE64_H

#include "attributes.h"

#endif /* EKUTIL_BASE64_H */
