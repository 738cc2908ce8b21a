/*
 * A status is normal when its low four bits are clear.
 */
#include "kivo_share.h"

extern "C" int ShareStatusIsNormal(unsigned int statusFlags)
{
    return (statusFlags & 0xF) == 0 ? 1 : 0;
}
