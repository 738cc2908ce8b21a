/*
 * Returns a zeroed volume record, or null when memory runs out.
 */
#include <cstdlib>

#include "kivo_lvm.h"

extern "C" PLVM_LV_INFO KIVOLvmLvInfoAlloc(void)
{
    return static_cast<PLVM_LV_INFO>(std::calloc(1, sizeof(LVM_LV_INFO)));
}
