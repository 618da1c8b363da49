#ifndef EKUTIL_SAMPLE_FMT_H
#define EKUTIL_SAMPLE_FMT_H

#include "attributes.h"

#endif /* EKUTIL_SAMPLE_FMT_H */
