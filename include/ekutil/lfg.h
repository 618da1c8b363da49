#ifndef EKUTIL_LFG_H
#define EKUTIL_LFG_H

#include "attributes.h"

#endif /* EKUTIL_LFG_H */
