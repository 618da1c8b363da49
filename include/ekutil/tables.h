#ifndef EKUTIL_TABLES_H
#define EKUTIL_TABLES_H

#include "attributes.h"

#endif /* EKUTIL_TABLES_H */
