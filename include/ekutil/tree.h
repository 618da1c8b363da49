#ifndef EKUTIL_TREE_H
#define EKUTIL_TREE_H

#include "attributes.h"

#endif /* EKUTIL_TREE_H */
