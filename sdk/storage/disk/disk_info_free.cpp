/*
 * Releases with free the record that KIVODiskInfoGet allocates with calloc; null is accepted.
 */
#include <cstdlib>

#include "kivo_disk.h"

extern "C" void KIVODiskInfoFree(PDISK_INFO pInfo)
{
    std::free(pInfo);
}
