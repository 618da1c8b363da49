#ifndef EKUTIL_PARSE_H
#define EKUTIL_PARSE_H

#include "attributes.h"

#endif /* EKUTIL_PARSE_H */
