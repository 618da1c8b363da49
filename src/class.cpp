// The default item name of a class context.

#include "ekutil/class.h"

extern "C" {

EK_API const char *ek_default_item_name(void *ctx)
{
    return (*static_cast<const EKClass **>(ctx))->name;
}

}  // extern "C"
