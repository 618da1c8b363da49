#ifndef EKUTIL_ADLER32_H
#define EKUTIL_ADLER32_H

#include "attributes.h"

#endif /* EKUTIL_ADLER32_H */
