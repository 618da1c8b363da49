#ifndef EKUTIL_EXPR_H
#define EKUTIL_EXPR_H

#include "attributes.h"

#endif /* EKUTIL_EXPR_H */
