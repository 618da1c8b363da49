#ifndef EKUTIL_FILE_H
#define EKUTIL_FILE_H

#include "attributes.h"

#endif /* EKUTIL_FILE_H */
