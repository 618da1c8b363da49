#ifndef EKUTIL_OPT_H
#define EKUTIL_OPT_H

#include "attributes.h"

#endif /* EKUTIL_OPT_H */
