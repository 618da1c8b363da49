#ifndef EKUTIL_CHANNEL_LAYOUT_H
#define EKUTIL_CHANNEL_LAYOUT_H

#include "attributes.h"

#endif /* EKUTIL_CHANNEL_LAYOUT_H */
