#ifndef EKUTIL_DICT_H
#define EKUTIL_DICT_H

#include "attributes.h"

#endif /* EKUTIL_DICT_H */
