#ifndef EKUTIL_TIMECODE_H
#define EKUTIL_TIMECODE_H

#include "attributes.h"

#endif /* EKUTIL_TIMECODE_H */
