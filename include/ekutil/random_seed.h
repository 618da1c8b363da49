#ifndef EKUTIL_RANDOM_SEED_H
#define EKUTIL_RANDOM_SEED_H

#include "attributes.h"

#endif /* EKUTIL_RANDOM_SEED_H */
