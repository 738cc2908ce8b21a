/*
 * Finds the table index of a layout and kind, or -1; layout id 0 is looked up as 7.
 */
#include "kivo_partition.h"

extern "C" int KIVOPartitionLayoutIndexGet(int layoutId, int kind)
{
    if (layoutId == 0)
        layoutId = 7;
    for (int i = 0; i < PARTITION_LAYOUT_COUNT; ++i) {
        if (g_rgKivoPartitionLayouts[i].layoutId == layoutId && g_rgKivoPartitionLayouts[i].kind == kind)
            return i;
    }
    return -1;
}
